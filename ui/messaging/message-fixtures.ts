/** Small records for the messaging tests. */
import type { Message } from './conversation-model.ts';

/** A text message from "peer" in "c1"; `over` sets any field. */
export function messageRecord(over: Partial<Message> = {}): Message {
  return {
    id: 'm1',
    conversationId: 'c1',
    senderId: 'peer',
    kind: 'text',
    createdAt: '2026-03-01T10:00:00Z',
    textPlain: 'hey',
    content: null,
    clientId: null,
    sender: null,
    entity: null,
    ...over,
  };
}

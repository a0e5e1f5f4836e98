// Messaging's public pieces.
export { messageGeneration, useMessageStore, type Chat, type Conversation, type MessageState, type ThreadState, type TypingEntry } from './message-store.ts';

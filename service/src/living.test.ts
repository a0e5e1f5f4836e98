import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import type { RunningService } from './server.ts';
import { Client, demoClient, startTestService } from './test-support.ts';

let service: RunningService;
let demo: Client;

beforeAll(async () => {
  service = await startTestService({ living: true, livingPace: 1000 });
  demo = await demoClient(service);
});
afterAll(async () => {
  await service?.close();
});

describe('living demo world', () => {
  it('answers the demo account in its direct chats, typing first, over the realtime channel', async () => {
    const dm = (await demo.get('/inbox')).body.result.inbox.find((c: { conversationType: string }) => c.conversationType === 'dm');
    expect(dm).toBeTruthy();
    const ticket = (await demo.post('/realtime/ticket')).body.result.ticket as string;
    const ws = new WebSocket(`${service.origins.api.replace('http', 'ws')}/api/ws?ticket=${encodeURIComponent(ticket)}`);
    const frames: { type: string; conversationId?: string; userId?: string; msg?: { senderId: string } }[] = [];
    ws.on('message', (d) => frames.push(JSON.parse(d.toString())));
    await new Promise((r) => ws.once('open', r));
    // Only what comes from here on counts: the world also writes on its own now and then, and one of
    // its messages may have been typed before this socket opened.
    const sent = frames.length;
    await demo.post('/messages/create', { conversationId: dm.id, clientId: 'c_1_1234', kind: 'text', text: 'anyone there?' });
    const peer = dm.otherUser.id as string;
    const typedAt = () => frames.findIndex((f, i) => i >= sent && f.type === 'typing' && f.conversationId === dm.id && f.userId === peer);
    const repliedAt = () => {
      const typed = typedAt();
      return typed < 0 ? -1 : frames.findIndex((f, i) => i > typed && f.type === 'message_created' && f.conversationId === dm.id && f.msg?.senderId === peer);
    };
    // Wait up to 10 s: the reply comes after a paced pause, and a busy machine stretches it.
    for (let i = 0; i < 500 && repliedAt() < 0; i++) {
      await new Promise((r) => setTimeout(r, 20));
    }
    ws.close();
    expect(typedAt()).toBeGreaterThanOrEqual(sent);
    expect(repliedAt()).toBeGreaterThan(typedAt());
  });
});

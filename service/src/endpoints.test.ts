import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { endpoints } from '../../ui/core/api/endpoints.ts';
import type { RunningService } from './server.ts';
import { Client, demoClient, startTestService } from './test-support.ts';

let service: RunningService;
let demo: Client;

beforeAll(async () => {
  service = await startTestService();
  demo = await demoClient(service);
});
afterAll(async () => {
  await service?.close();
});

type Ep = { method: string; path: string };
const table = Object.entries(endpoints as Record<string, Ep | ((a: string, b: string) => Ep)>);

/** Ids of the demo world that make the paths of the client's endpoint table real. */
function pathFor(key: string, e: Ep | ((a: string, b: string) => Ep)): Ep {
  if (typeof e !== 'function') return e;
  const one = (q: string) => (service.svc.db.prepare(q).get() as { id: string }).id;
  const id = /comment/i.test(key) || /^post/.test(key) ? one('SELECT id FROM posts LIMIT 1')
    : /playlist/i.test(key) ? one(`SELECT p.id FROM playlists p JOIN users u ON u.id = p.owner_id WHERE u.username = 'demo' LIMIT 1`)
      : /conversation|group/i.test(key) ? one(`SELECT conversation_id AS id FROM conversation_members m JOIN users u ON u.id = m.user_id WHERE u.username = 'demo' LIMIT 1`)
        : one('SELECT id FROM velto_tracks LIMIT 1');
  return e(id, 'cmt_none');
}

const oddBodies: unknown[] = [
  [], 'text', 42, { nested: { deep: [1, 2] } },
  { name: ['x'], text: { t: 1 }, conversationId: 5, memberIds: 'x', userId: [], veltoTrackId: {}, email: 1, password: [], code: 123456,
    listenMs: -5, objectKey: '../../etc/passwd', image_url: 'javascript:alert(1)', targetType: 'post', targetId: {}, reason: 7 },
];

describe("the client's endpoint table", () => {
  it('has a route for every endpoint', async () => {
    const missing: string[] = [];
    for (const [key, e] of table) {
      if (key === 'logout' || key === 'meDelete') continue;
      const { method, path } = pathFor(key, e);
      const res = await demo.request(method, path, method === 'GET' ? {} : { body: {} });
      if (res.status === 404 && String(res.body?.error?.message).startsWith('No such endpoint')) missing.push(`${method} ${path}`);
    }
    expect(missing).toEqual([]);
  });

  it('answers odd bodies and queries with a client error, never a server error', async () => {
    const failures: string[] = [];
    for (const [key, e] of table) {
      if (key === 'logout' || key === 'meDelete') continue;
      const { method, path } = pathFor(key, e);
      const attempts = method === 'GET'
        ? [{ query: { limit: 'abc', cursor: '!!!', q: 'x'.repeat(5000), cursorCreatedAt: '{bad', type: 'zz', username: '../..' } }]
        : oddBodies.map((body) => ({ body }));
      for (const attempt of attempts) {
        const res = await demo.request(method, path, attempt);
        if (res.status >= 500 || res.body?.success === undefined) failures.push(`${key}: ${res.status}`);
      }
    }
    expect(failures).toEqual([]);
  });
});

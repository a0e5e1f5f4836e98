import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import type { UserRow } from '../db/rows.ts';
import { MAX_SOCKETS_PER_SESSION } from '../realtime.ts';
import type { RunningService } from '../server.ts';
import { type Answer, Client, newVerifiedUser, startTestService } from '../test-support.ts';
import { randomToken, sha256 } from '../util.ts';

let service: RunningService;
let alice: { client: Client; user: UserRow };
let bob: { client: Client; user: UserRow };
let carol: { client: Client; user: UserRow };
let dm: string;

async function befriend(a: { client: Client; user: UserRow }, b: { client: Client; user: UserRow }) {
  await a.client.post(`/users/${b.user.username}/follow`);
  await b.client.post(`/users/${a.user.username}/follow`);
}

/** A realtime connection that collects every frame it receives. */
class Socket {
  readonly ws: WebSocket;
  readonly frames: Record<string, unknown>[] = [];
  private waiters: (() => void)[] = [];

  constructor(url: string, headers: Record<string, string>) {
    this.ws = new WebSocket(url, { headers });
    this.ws.on('message', (data) => {
      try {
        this.frames.push(JSON.parse(data.toString()));
      } catch {
        this.frames.push({ raw: data.toString() });
      }
      for (const w of this.waiters.splice(0)) w();
    });
  }

  static async open(client: Client, path = '/api/ws', extra: Record<string, string> = {}): Promise<Socket> {
    const s = new Socket(`${service.origins.api.replace('http', 'ws')}${path}`, { cookie: client.cookieHeader(), ...extra });
    await new Promise<void>((resolve, reject) => {
      s.ws.once('open', () => resolve());
      s.ws.once('error', reject);
    });
    return s;
  }

  send(frame: unknown): void {
    this.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
  }

  async next(match: (f: Record<string, unknown>) => boolean, ms = 3000): Promise<Record<string, unknown>> {
    const deadline = Date.now() + ms;
    for (;;) {
      const found = this.frames.find(match);
      if (found) {
        this.frames.splice(this.frames.indexOf(found), 1);
        return found;
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching frame; got ${JSON.stringify(this.frames)}`);
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(t); resolve(); });
      });
    }
  }

  close(): void {
    this.ws.close();
  }
}

function refused(url: string, headers: Record<string, string>): Promise<number> {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { headers });
    ws.on('unexpected-response', (_req, res) => resolve(res.statusCode ?? 0));
    ws.on('open', () => { ws.close(); resolve(101); });
    ws.on('error', () => resolve(-1));
  });
}

beforeAll(async () => {
  service = await startTestService();
  alice = await newVerifiedUser(service, 'alice');
  bob = await newVerifiedUser(service, 'bob');
  carol = await newVerifiedUser(service, 'carol');
  await befriend(alice, bob);
  await befriend(alice, carol);
  dm = (await alice.client.post('/messages/dm/ensure', { otherUserId: bob.user.id })).body.result.conversationId;
});
afterAll(async () => {
  await service?.close();
});

describe('direct messages', () => {
  it('ensures one conversation per pair', async () => {
    const again = await bob.client.post('/messages/dm/ensure', { otherUserId: alice.user.id });
    expect(again.body.result.conversationId).toBe(dm);
  });

  it('stores a message, echoes its client id and shows it in both inboxes', async () => {
    const sent = await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_1_1234', kind: 'text', text: 'hello bob' });
    expect(sent.body.result.message).toMatchObject({ conversationId: dm, senderId: alice.user.id, kind: 'text', textPlain: 'hello bob', clientId: 'c_1_1234' });
    const again = await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_1_1234', kind: 'text', text: 'hello bob' });
    expect(again.body.result.message.id).toBe(sent.body.result.message.id);
    const inbox = (await bob.client.get('/inbox')).body.result.inbox;
    const row = inbox.find((c: { id: string }) => c.id === dm);
    expect(row).toMatchObject({ conversationType: 'dm', otherUser: { username: 'alice' }, lastMessage: { textPlain: 'hello bob' } });
  });

  it('shares songs, albums, artists and profiles with the resolved entity', async () => {
    const track = service.svc.db.prepare(`SELECT t.id FROM velto_tracks t JOIN users u ON u.id = t.owner_id WHERE u.is_private = 0 LIMIT 1`).get() as { id: string };
    const album = service.svc.db.prepare('SELECT id FROM catalog_albums LIMIT 1').get() as { id: string };
    const res = await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_2_2222', kind: 'track_share', trackId: track.id });
    expect(res.body.result.message.entity).toMatchObject({ id: track.id, source: 'velto', name: expect.any(String) });
    const a = await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_3_3333', kind: 'album_share', albumId: album.id, caption: 'this one' });
    expect(a.body.result.message).toMatchObject({ kind: 'album_share', content: { albumId: album.id, caption: 'this one' }, entity: { id: album.id } });
    const bad = await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_4_4444', kind: 'track_share', trackId: 'cs_nothing' });
    expect(bad.status).toBe(400);
  });

  it('refuses a conversation the sender is not in', async () => {
    const res = await carol.client.post('/messages/create', { conversationId: dm, clientId: 'c_5_5555', kind: 'text', text: 'let me in' });
    expect(res.status).toBe(404);
    expect((await carol.client.get(`/conversations/${dm}`)).status).toBe(404);
  });

  it('honours "Who can message you"', async () => {
    const { client: shy, user } = await newVerifiedUser(service, 'shy_person');
    await shy.post('/me/update', { allow_messages_from: 'none' });
    const res = await alice.client.post('/messages/dm/ensure', { otherUserId: user.id });
    expect(res.status).toBe(403);
    await shy.post('/me/update', { allow_messages_from: 'friends' });
    expect((await alice.client.post('/messages/dm/ensure', { otherUserId: user.id })).body.error.message).toBe('Messaging requires being friends first');
    await shy.post('/me/update', { allow_messages_from: 'followers' });
    await alice.client.post('/users/shy_person/follow');
    const ok = await alice.client.post('/messages/dm/ensure', { otherUserId: user.id });
    expect(ok.status).toBe(200);
    // A later change of the setting stops further messages in the existing chat.
    await shy.post('/me/update', { allow_messages_from: 'none' });
    const blocked = await alice.client.post('/messages/create', { conversationId: ok.body.result.conversationId, clientId: 'c_6_6666', kind: 'text', text: 'hi?' });
    expect(blocked.status).toBe(403);
  });

  it('pages a conversation newest first without repeats while messages arrive', async () => {
    const { client: x } = await newVerifiedUser(service, 'pager_x');
    const conv = (await x.post('/messages/dm/ensure', { otherUserId: alice.user.id })).body.result.conversationId;
    const sent: string[] = [];
    for (let i = 0; i < 9; i++) sent.push((await x.post('/messages/create', { conversationId: conv, clientId: `c_${i}_1000`, kind: 'text', text: `m${i}` })).body.result.message.id);
    const seen: string[] = [];
    let cursor: string | undefined;
    for (let i = 0; i < 10; i++) {
      const page = (await alice.client.get(`/conversations/${conv}`, { limit: 4, cursor })).body.result;
      expect(page.conversationId).toBe(conv);
      seen.push(...page.messages.map((m: { id: string }) => m.id));
      if (!page.hasMore) break;
      cursor = page.nextCursor;
      await x.post('/messages/create', { conversationId: conv, clientId: `c_late${i}_1000`, kind: 'text', text: 'late' });
    }
    expect(seen).toEqual([...sent].reverse());
  });
});

describe('inbox', () => {
  /** Runs `work` and returns the SQL text of every statement the service ran meanwhile. */
  async function statementsDuring(work: () => Promise<unknown>): Promise<string[]> {
    const proto = Object.getPrototypeOf(service.svc.db.prepare('SELECT 1')) as Record<string, (...a: unknown[]) => unknown>;
    const seen: string[] = [];
    const originals = (['get', 'all', 'run', 'iterate'] as const).map((name) => [name, proto[name]!] as const);
    for (const [name, original] of originals) {
      proto[name] = function (this: { source: string }, ...args: unknown[]) {
        seen.push(this.source);
        return original.apply(this, args);
      };
    }
    try {
      await work();
    } finally {
      for (const [name, original] of originals) proto[name] = original;
    }
    return seen;
  }

  // Other statements (the session lookup, background work of the test service) do not grow with the inbox.
  const aboutMessaging = (text: string) => /\b(conversations|conversation_members|messages)\b/.test(text);

  it('is read with one query however many conversations it holds, and still hides blocked direct chats', async () => {
    const owner = await newVerifiedUser(service, 'inbox_owner');
    const peers = [];
    for (let i = 0; i < 6; i++) {
      const peer = await newVerifiedUser(service, `inbox_peer${i}`);
      await befriend(owner, peer);
      const conv = (await owner.client.post('/messages/dm/ensure', { otherUserId: peer.user.id })).body.result.conversationId;
      await peer.client.post('/messages/create', { conversationId: conv, clientId: `c_in${i}_1111`, kind: 'text', text: `hi ${i}` });
      peers.push(peer);
      if (i === 1) {
        const few = await statementsDuring(() => owner.client.get('/inbox'));
        expect(few.filter(aboutMessaging)).toHaveLength(1);
      }
    }
    await owner.client.post('/messages/group/create', { memberIds: peers.slice(0, 3).map((p) => p.user.id), name: 'All of us' });
    await peers[5]!.client.post(`/users/${owner.user.username}/block`);
    let answer: Answer | undefined;
    const many = await statementsDuring(async () => { answer = await owner.client.get('/inbox'); });
    expect(many.filter(aboutMessaging)).toHaveLength(1);
    const inbox = answer!.body.result.inbox as { conversationType: string; title: string; otherUser: { username: string } | null; members: unknown[]; lastMessage: { textPlain: string } | null }[];
    expect(inbox.map((c) => c.otherUser?.username ?? c.title)).toEqual(['All of us', 'inbox_peer4', 'inbox_peer3', 'inbox_peer2', 'inbox_peer1', 'inbox_peer0']);
    expect(inbox[0]).toMatchObject({ conversationType: 'group', lastMessage: null });
    expect(inbox[0]!.members).toHaveLength(4);
    expect(inbox[1]).toMatchObject({ conversationType: 'dm', lastMessage: { textPlain: 'hi 4' } });
    expect((inbox[1]!.members as { username: string }[]).map((m) => m.username).sort()).toEqual(['inbox_owner', 'inbox_peer4']);
  });
});

describe('groups', () => {
  it('creates a group of friends and refuses people who do not allow invites', async () => {
    const res = await alice.client.post('/messages/group/create', { memberIds: [bob.user.id, carol.user.id], name: 'Band' });
    const group = res.body.result.conversationId;
    const inbox = (await carol.client.get('/inbox')).body.result.inbox.find((c: { id: string }) => c.id === group);
    expect(inbox).toMatchObject({ conversationType: 'group', title: 'Band' });
    expect(inbox.members).toHaveLength(3);

    const dave = await newVerifiedUser(service, 'dave');
    await befriend(alice, dave);
    await dave.client.post('/me/update', { allow_group_invites: false });
    const refusedAdd = await alice.client.post(`/messages/group/${group}/add`, { userId: dave.user.id });
    expect(refusedAdd.status).toBe(403);
    await dave.client.post('/me/update', { allow_group_invites: true });
    expect((await alice.client.post(`/messages/group/${group}/add`, { userId: dave.user.id })).status).toBe(200);

    const stranger = await newVerifiedUser(service, 'stranger_danger');
    expect((await alice.client.post(`/messages/group/${group}/add`, { userId: stranger.user.id })).status).toBe(403);

    expect((await carol.client.post(`/messages/group/${group}/leave`)).status).toBe(200);
    expect((await carol.client.get(`/conversations/${group}`)).status).toBe(404);
  });
});

describe('realtime channel', () => {
  it('pushes a new message to the other member and to every device of the sender', async () => {
    const a1 = await Socket.open(alice.client);
    const a2 = await Socket.open(alice.client, '/ws');
    const b = await Socket.open(bob.client);
    try {
      await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_rt_7777', kind: 'text', text: 'realtime!' });
      const isIt = (f: Record<string, unknown>) => f.type === 'message_created' && (f.msg as { clientId?: string }).clientId === 'c_rt_7777';
      for (const s of [a1, a2, b]) {
        const frame = await s.next(isIt);
        expect(frame).toMatchObject({ conversationId: dm, msg: { textPlain: 'realtime!', senderId: alice.user.id, createdAt: expect.any(String) } });
      }
    } finally {
      for (const s of [a1, a2, b]) s.close();
    }
  });

  it('relays typing, read positions and delivery marks', async () => {
    const a = await Socket.open(alice.client);
    const b = await Socket.open(bob.client);
    try {
      b.send({ type: 'typing', conversationId: dm, isTyping: true });
      expect(await a.next((f) => f.type === 'typing')).toEqual({ type: 'typing', conversationId: dm, userId: bob.user.id, username: 'bob', isTyping: true });

      const msg = (await alice.client.post('/messages/create', { conversationId: dm, clientId: 'c_rd_8888', kind: 'text', text: 'read me' })).body.result.message;
      b.send({ type: 'message.delivered', conversationId: dm, messageId: msg.id });
      expect(await a.next((f) => f.type === 'message.delivered')).toEqual({ type: 'message.delivered', conversationId: dm, messageId: msg.id });

      await bob.client.post('/messages/read', { conversationId: dm, messageId: msg.id });
      const read = await a.next((f) => f.type === 'conversation.read');
      expect(read).toMatchObject({ conversationId: dm, userId: bob.user.id, lastReadMessageId: msg.id, lastReadAt: expect.any(String) });
      const states = (await alice.client.get(`/conversations/${dm}`)).body.result.readStates;
      expect(states).toContainEqual({ userId: bob.user.id, lastReadMessageId: msg.id, lastReadAt: read.lastReadAt });
    } finally {
      a.close();
      b.close();
    }
  });

  it('ignores typing for conversations the sender is not in', async () => {
    const a = await Socket.open(alice.client);
    const c = await Socket.open(carol.client);
    try {
      c.send({ type: 'typing', conversationId: dm, isTyping: true });
      c.send({ type: 'ping', ts: 1 });
      await c.next((f) => f.type === 'pong');
      await new Promise((r) => setTimeout(r, 100));
      expect(a.frames.filter((f) => f.type === 'typing')).toEqual([]);
    } finally {
      a.close();
      c.close();
    }
  });

  it('refuses a handshake without a valid session or from an untrusted page', async () => {
    const url = `${service.origins.api.replace('http', 'ws')}/api/ws`;
    expect(await refused(url, {})).toBe(401);
    expect(await refused(url, { cookie: 'velto_session=forged' })).toBe(401);
    expect(await refused(url, { cookie: alice.client.cookieHeader(), origin: 'https://evil.example' })).toBe(401);
    expect(await refused(url, { cookie: alice.client.cookieHeader(), origin: 'velto://localhost' })).toBe(101);
  });

  it('survives garbage frames and still answers pings', async () => {
    const s = await Socket.open(alice.client);
    try {
      for (const junk of ['not json', '[]', 'null', '{"type":5}', '{"type":"typing"}', JSON.stringify({ type: 'message.delivered', conversationId: 1 })]) s.send(junk);
      s.ws.send(Buffer.from([0, 1, 2, 3]));
      s.send('ping');
      expect(await s.next((f) => f.type === 'pong')).toEqual({ type: 'pong' });
      s.send({ type: 'ping', ts: 42 });
      expect(await s.next((f) => f.type === 'pong')).toEqual({ type: 'pong', ts: 42 });
    } finally {
      s.close();
    }
  });

  it('opens with a one-time ticket and forgets closed connections', async () => {
    const erin = await newVerifiedUser(service, 'erin');
    const ticket = (await erin.client.post('/realtime/ticket')).body.result.ticket;
    const url = `${service.origins.api.replace('http', 'ws')}/ws?ticket=${encodeURIComponent(ticket)}`;
    const ws = new WebSocket(url);
    await new Promise((r) => ws.once('open', r));
    expect(service.svc.realtime.connectionCount(erin.user.id)).toBe(1);
    ws.close();
    await new Promise((r) => ws.once('close', r));
    await new Promise((r) => setTimeout(r, 50));
    expect(service.svc.realtime.connectionCount(erin.user.id)).toBe(0);
    expect(await refused(url, {})).toBe(401);
    // A ticket works from any page, since it is not sent by the browser on its own.
    const second = (await erin.client.post('/realtime/ticket')).body.result.ticket;
    expect(await refused(`${url.split('?')[0]}?ticket=${encodeURIComponent(second)}`, { origin: 'null' })).toBe(101);
  });

  it('cuts a connection that stops reading instead of buffering without limit', async () => {
    const slow = await newVerifiedUser(service, 'slow_reader');
    const s = await Socket.open(slow.client);
    const raw = (s.ws as unknown as { _socket: { pause(): void } })._socket;
    raw.pause();
    const closed = new Promise<void>((r) => s.ws.once('close', () => r()));
    const big = 'x'.repeat(512 * 1024);
    for (let i = 0; i < 60 && service.svc.realtime.connectionCount(slow.user.id) > 0; i++) {
      service.svc.realtime.sendToUsers([slow.user.id], { type: 'typing', conversationId: big });
      await new Promise((r) => setTimeout(r, 10));
    }
    expect(service.svc.realtime.connectionCount(slow.user.id)).toBe(0);
    (raw as unknown as { resume(): void }).resume();
    await closed;
  });

  it('carries nothing from a blocked person: no typing, delivery or read marks, and the old direct chat stays closed', async () => {
    const pat = await newVerifiedUser(service, 'pat_blocked');
    const quinn = await newVerifiedUser(service, 'quinn_blocker');
    const rosa = await newVerifiedUser(service, 'rosa_bystander');
    await befriend(pat, quinn);
    await befriend(pat, rosa);
    const direct = (await pat.client.post('/messages/dm/ensure', { otherUserId: quinn.user.id })).body.result.conversationId;
    const group = (await pat.client.post('/messages/group/create', { memberIds: [quinn.user.id, rosa.user.id] })).body.result.conversationId;
    const fromQuinn = (await quinn.client.post('/messages/create', { conversationId: group, clientId: 'c_bq_1111', kind: 'text', text: 'hi all' })).body.result.message;
    expect((await quinn.client.post(`/users/${pat.user.username}/block`)).status).toBe(200);

    const p = await Socket.open(pat.client);
    const q = await Socket.open(quinn.client);
    const r = await Socket.open(rosa.client);
    try {
      p.send({ type: 'typing', conversationId: direct, isTyping: true });
      p.send({ type: 'typing', conversationId: group, isTyping: true });
      p.send({ type: 'message.delivered', conversationId: group, messageId: fromQuinn.id });
      p.send({ type: 'ping', ts: 1 });
      await p.next((f) => f.type === 'pong');
      expect((await pat.client.post('/messages/read', { conversationId: group, messageId: fromQuinn.id })).status).toBe(200);
      // The bystander in the group still hears from the blocked person, so the frames did go out.
      expect(await r.next((f) => f.type === 'typing')).toMatchObject({ conversationId: group, userId: pat.user.id });
      await r.next((f) => f.type === 'conversation.read' && f.userId === pat.user.id);
      q.send({ type: 'ping', ts: 2 });
      await q.next((f) => f.type === 'pong');
      expect(q.frames.filter((f) => ['typing', 'message.delivered', 'conversation.read'].includes(f.type as string))).toEqual([]);

      // Neither side opens or marks the old direct chat by its id.
      for (const who of [pat, quinn]) {
        expect((await who.client.get(`/conversations/${direct}`)).status).toBe(404);
      }
      expect((await pat.client.post('/messages/read', { conversationId: direct, messageId: fromQuinn.id })).status).toBe(404);
    } finally {
      for (const s of [p, q, r]) s.close();
    }
  });

  it('closes a connection when its session expires and caps the connections of one session', async () => {
    const short = await newVerifiedUser(service, 'short_session');
    const token = randomToken(32);
    service.svc.db.prepare('INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)')
      .run(sha256(token), short.user.id, new Date().toISOString(), new Date(Date.now() + 1500).toISOString());
    const expiring = new Client(service.origins.api);
    expiring.cookies.set('velto_session', token);
    const s = await Socket.open(expiring);
    const closed = new Promise<number>((r) => s.ws.once('close', (code) => r(code)));
    expect(await closed).toBe(4401);

    const open: Socket[] = [];
    try {
      for (let i = 0; i < MAX_SOCKETS_PER_SESSION; i++) open.push(await Socket.open(short.client));
      const url = `${service.origins.api.replace('http', 'ws')}/api/ws`;
      expect(await refused(url, { cookie: short.client.cookieHeader() })).toBe(429);
      // Another session of the same person has its own allowance.
      const other = new Client(service.origins.api);
      await other.login('short_session@example.test', 'Secret123');
      expect(await refused(url, { cookie: other.cookieHeader() })).toBe(101);
    } finally {
      for (const o of open) o.close();
    }
  });

  it('closes the connections of a session that logs out', async () => {
    const c = new Client(service.origins.api);
    await c.login('bob@example.test', 'Secret123');
    const s = await Socket.open(c);
    const closed = new Promise<number>((r) => s.ws.once('close', (code) => r(code)));
    await c.post('/logout');
    expect(await closed).toBe(4401);
  });
});

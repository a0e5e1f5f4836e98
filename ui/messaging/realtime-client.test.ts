import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildRealtimeUrl, nextStatus, parseFrame, RealtimeClient, RECONNECT_BASE_MS, TRANSITIONS, type RealtimeStatus, type SocketLike } from './realtime-client.ts';

const msg = { id: 'm1', conversationId: 'c1', senderId: 'u2', kind: 'text', createdAt: '2026-01-01T00:00:00Z' };

describe('frames', () => {
  it.each([
    ['a message', { type: 'message_created', conversationId: 'c1', msg }, { type: 'message_created', conversationId: 'c1' }],
    ['a message for another thread', { type: 'message_created', conversationId: 'c2', msg }, null],
    ['a message without createdAt', { type: 'message_created', conversationId: 'c1', msg: { ...msg, createdAt: undefined } }, null],
    ['an unsend with ids', { type: 'message_unsent', conversationId: 'c1', messageId: 'm1' }, { type: 'message_unsent', conversationId: 'c1', messageId: 'm1' }],
    ['an unsend without data', { type: 'message_unsent' }, { type: 'message_unsent', conversationId: null, messageId: null }],
    ['a read mark', { type: 'conversation.read', conversationId: 'c1', userId: 'u', lastReadMessageId: 'm', lastReadAt: 't' }, { type: 'conversation.read', lastReadMessageId: 'm' }],
    ['a read mark spelled lastReadmessageId', { type: 'conversation.read', conversationId: 'c1', userId: 'u', lastReadmessageId: 'm', lastReadAt: 't' }, { lastReadMessageId: 'm' }],
    ['a read mark without lastReadAt', { type: 'conversation.read', conversationId: 'c1', userId: 'u', lastReadMessageId: 'm' }, null],
    ['typing true', { type: 'typing', conversationId: 'c1', userId: 'u', username: 'ann', isTyping: true }, { isTyping: true, username: 'ann' }],
    ['typing "true" as text', { type: 'typing', conversationId: 'c1', userId: 'u', isTyping: 'true' }, { isTyping: false, username: null }],
    ['typing without conversation', { type: 'typing', userId: 'u', isTyping: true }, null],
    ['delivered', { type: 'message.delivered', conversationId: 'c1', messageId: 'm' }, { type: 'message.delivered' }],
    ['a pong', { type: 'pong', ts: 1 }, null],
    ['a type that is not text', { type: 5 }, null],
    ['a list', [1, 2], null],
  ])('%s', (_name, frame, expected) => {
    const event = parseFrame(JSON.stringify(frame));
    if (expected === null) expect(event).toBeNull();
    else expect(event).toMatchObject(expected);
  });

  it('ignores text that is not JSON and binary data', () => {
    expect(parseFrame('not json')).toBeNull();
    expect(parseFrame(new ArrayBuffer(4))).toBeNull();
  });
});

describe('buildRealtimeUrl', () => {
  const http = { protocol: 'http:', host: 'localhost:5173' };
  const https = { protocol: 'https:', host: 'app.example' };
  it.each([
    ['an http base with path, query and fragment', 'http://127.0.0.1:8787/api?x=1#y', http, 'ws://127.0.0.1:8787/ws'],
    ['an https base', 'https://api.veltomusic.com/api', http, 'wss://api.veltomusic.com/ws'],
    ['"/api" under http', '/api', http, 'ws://localhost:5173/api/ws'],
    ['"/api/" under https', '/api/', https, 'wss://app.example/api/ws'],
    ['an unusable base', 'ftp://x', http, null],
    ['a path without a document', '/api', null, null],
  ])('%s', (_name, base, location, expected) => {
    expect(buildRealtimeUrl(base, location)).toBe(expected);
  });
});

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike['onopen'] = null;
  onmessage: SocketLike['onmessage'] = null;
  onerror: SocketLike['onerror'] = null;
  onclose: SocketLike['onclose'] = null;
  sent: unknown[] = [];
  closed = false;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close() {
    this.closed = true;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  drop() {
    this.readyState = 3;
    this.onclose?.(new Event('close') as CloseEvent);
  }
  receive(frame: unknown) {
    this.onmessage?.({ data: JSON.stringify(frame) } as MessageEvent);
  }
}

function setup(options: { url?: string | null } = {}) {
  const sockets: FakeSocket[] = [];
  let ticketNo = 0;
  const pendingTickets: { resolve: (t: string) => void; reject: (e: unknown) => void }[] = [];
  const fetchTicket = vi.fn(
    () =>
      new Promise<string>((resolve, reject) => {
        pendingTickets.push({ resolve, reject });
      }),
  );
  const client = new RealtimeClient({
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    fetchTicket,
    realtimeUrl: () => (options.url === undefined ? 'ws://host/api/ws' : options.url),
  });
  const grantTicket = async () => {
    ticketNo += 1;
    pendingTickets.shift()!.resolve(`t${ticketNo}`);
    await vi.advanceTimersByTimeAsync(0);
  };
  const refuseTicket = async () => {
    pendingTickets.shift()!.reject(new Error('403'));
    await vi.advanceTimersByTimeAsync(0);
  };
  return { client, sockets, fetchTicket, grantTicket, refuseTicket, last: () => sockets[sockets.length - 1]! };
}

describe('realtime client', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('connects with a fresh ticket per attempt and backs off 1, 2, 4, 8, 10, 10 s until an open resets it', async () => {
    const { client, sockets, fetchTicket, grantTicket, last } = setup();
    client.setAuthenticated(true);
    await grantTicket();
    expect(last().url).toBe('ws://host/api/ws?ticket=t1');
    const waits: number[] = [];
    for (let i = 0; i < 6; i++) {
      last().drop();
      const before = fetchTicket.mock.calls.length;
      let waited = 0;
      while (fetchTicket.mock.calls.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
      await grantTicket();
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 10000, 10000]);
    expect(new Set(sockets.map((s) => s.url)).size).toBe(sockets.length);
    last().open();
    last().drop();
    await vi.advanceTimersByTimeAsync(999);
    const calls = fetchTicket.mock.calls.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchTicket.mock.calls.length).toBe(calls + 1);
  });

  it('fetches one ticket at a time; a failed fetch backs off like a failed connect', async () => {
    const { client, fetchTicket, refuseTicket, grantTicket, sockets } = setup();
    client.setAuthenticated(true);
    client.setAuthenticated(true);
    client.connectIfNeeded();
    expect(fetchTicket).toHaveBeenCalledTimes(1);
    await refuseTicket();
    expect(sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(999);
    expect(fetchTicket).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchTicket).toHaveBeenCalledTimes(2);
    await grantTicket();
    expect(sockets).toHaveLength(1);
  });

  it.each([
    ['while waiting to reconnect', 'waiting'],
    ['during a ticket fetch', 'fetching'],
    ['before a late close', 'open'],
  ])('a switch-off %s leaves nothing running', async (_name, phase) => {
    const { client, fetchTicket, grantTicket, sockets, last } = setup();
    client.setAuthenticated(true);
    if (phase !== 'fetching') {
      await grantTicket();
      last().open();
      if (phase === 'waiting') last().drop();
    }
    const socket = sockets[0];
    client.setAuthenticated(false);
    if (phase === 'fetching') await grantTicket();
    socket?.drop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets.length).toBe(phase === 'fetching' ? 0 : 1);
    expect(fetchTicket).toHaveBeenCalledTimes(1);
    expect(client.socket).toBeNull();
  });

  it('pings every 25 s only while open, and replaces a socket that answers nothing within 10 s', async () => {
    const { client, grantTicket, last, fetchTicket } = setup();
    client.setAuthenticated(true);
    await grantTicket();
    const first = last();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(first.sent).toEqual([]);
    first.open();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(first.sent).toEqual([{ type: 'ping', ts: expect.any(Number) }]);
    first.receive({ type: 'pong', ts: 1 });
    await vi.advanceTimersByTimeAsync(25_000);
    expect(first.sent).toHaveLength(2);
    // No answer this time: after 10 s the socket is closed and a reconnect follows.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(first.closed).toBe(true);
    expect(client.socket).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetchTicket).toHaveBeenCalledTimes(2);
  });

  it('a throwing handler does not stop the next; frames go out only while open', async () => {
    const { client, grantTicket, last } = setup();
    const seen: string[] = [];
    client.addHandler(() => {
      throw new Error('boom');
    });
    const id = client.addHandler((event) => seen.push(event.type));
    expect(id).toBe('h_2');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    client.sendTyping('c1', true);
    client.setAuthenticated(true);
    await grantTicket();
    client.sendTyping('c1', true);
    expect(last().sent).toEqual([]);
    last().open();
    client.sendTyping('c1', false);
    client.sendDelivered('c1', 'm1');
    expect(last().sent).toEqual([
      { type: 'typing', conversationId: 'c1', isTyping: false },
      { type: 'message.delivered', conversationId: 'c1', messageId: 'm1' },
    ]);
    last().receive({ type: 'typing', conversationId: 'c1', userId: 'u', isTyping: true });
    expect(seen).toEqual(['typing']);
    client.removeHandler(id);
    client.removeHandler('h_99');
    last().receive({ type: 'typing', conversationId: 'c1', userId: 'u', isTyping: true });
    expect(seen).toEqual(['typing']);
  });

  it('without an address makes no attempt and schedules nothing', async () => {
    const { client, fetchTicket } = setup({ url: null });
    client.setAuthenticated(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetchTicket).not.toHaveBeenCalled();
    expect(client.reconnectTimer).toBeNull();
  });

  it('tells its open listener which opens are reconnects', async () => {
    const { client, grantTicket, last } = setup();
    const opens: boolean[] = [];
    client.setOpenListener((again) => opens.push(again));
    client.setAuthenticated(true);
    await grantTicket();
    last().open();
    last().drop();
    await vi.advanceTimersByTimeAsync(1000);
    await grantTicket();
    last().open();
    client.setAuthenticated(false);
    client.setAuthenticated(true);
    await grantTicket();
    last().open();
    expect(opens).toEqual([false, true, false]);
  });
});

describe('connection status', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  type Rig = ReturnType<typeof setup>;
  type Event = 'switch on' | 'switch off' | 'ticket granted' | 'ticket refused' | 'socket opens' | 'socket drops' | 'back-off ends';

  /** Drives a fresh client into `status` the way the outside world would. */
  async function reach(status: RealtimeStatus, url?: string | null): Promise<Rig> {
    const rig = setup({ url });
    const { client, grantTicket, refuseTicket, last } = rig;
    if (status === 'idle') return rig;
    if (status === 'closed') {
      client.setAuthenticated(true);
      client.setAuthenticated(false);
      return rig;
    }
    client.setAuthenticated(true);
    if (status === 'fetchingTicket') return rig;
    if (status === 'backingOff') {
      await refuseTicket();
      return rig;
    }
    await grantTicket();
    if (status === 'open') last().open();
    return rig;
  }

  async function fire(rig: Rig, event: Event): Promise<void> {
    const { client, grantTicket, refuseTicket, sockets } = rig;
    switch (event) {
      case 'switch on':
        return client.setAuthenticated(true);
      case 'switch off':
        return client.setAuthenticated(false);
      case 'ticket granted':
        return grantTicket();
      case 'ticket refused':
        return refuseTicket();
      case 'socket opens':
        return sockets.at(-1)!.open();
      case 'socket drops':
        return sockets.at(-1)!.drop();
      case 'back-off ends':
        await vi.advanceTimersByTimeAsync(RECONNECT_BASE_MS);
    }
  }

  /** What each status holds: a socket only while connecting or open, a ping timer only while open, a wait only while backing off. */
  function expectHeld(client: RealtimeClient) {
    const holds = { socket: client.socket !== null, heartbeat: client.heartbeatTimer !== null, wait: client.reconnectTimer !== null };
    expect(holds).toEqual({
      socket: client.status === 'connecting' || client.status === 'open',
      heartbeat: client.status === 'open',
      wait: client.status === 'backingOff',
    });
  }

  it.each<[RealtimeStatus, Event, RealtimeStatus, string]>([
    ['idle', 'switch on', 'fetchingTicket', 'asks for a ticket'],
    ['idle', 'switch off', 'closed', ''],
    ['fetchingTicket', 'ticket granted', 'connecting', 'opens a socket with the ticket'],
    ['fetchingTicket', 'ticket refused', 'backingOff', 'waits 1 s'],
    ['fetchingTicket', 'switch on', 'fetchingTicket', 'asks for no second ticket'],
    ['fetchingTicket', 'switch off', 'closed', 'a ticket arriving later opens nothing'],
    ['connecting', 'socket opens', 'open', 'pings'],
    ['connecting', 'socket drops', 'backingOff', ''],
    ['connecting', 'switch off', 'closed', 'closes the socket'],
    ['open', 'socket drops', 'backingOff', 'stops pinging'],
    ['open', 'switch on', 'open', 'keeps its socket'],
    ['open', 'switch off', 'closed', 'closes the socket; its late close schedules nothing'],
    ['backingOff', 'back-off ends', 'fetchingTicket', 'asks for a fresh ticket'],
    ['backingOff', 'switch on', 'fetchingTicket', 'at once, without waiting'],
    ['backingOff', 'switch off', 'closed', 'the wait is cancelled'],
    ['closed', 'switch on', 'fetchingTicket', 'connects again'],
    ['closed', 'back-off ends', 'closed', 'nothing reconnects'],
  ])('%s + %s → %s (%s)', async (from, event, to) => {
    const rig = await reach(from);
    expect(rig.client.status).toBe(from);
    const ticketsBefore = rig.fetchTicket.mock.calls.length;
    const firstSocket = rig.sockets.at(-1);
    await fire(rig, event);
    expect(rig.client.status).toBe(to);
    expectHeld(rig.client);
    const ticketsAsked = rig.fetchTicket.mock.calls.length - ticketsBefore;
    expect(ticketsAsked).toBe(to === 'fetchingTicket' && from !== 'fetchingTicket' ? 1 : 0);
    if (from === 'connecting' || from === 'open') expect(firstSocket!.closed || event === 'socket drops').toBe(to !== 'open');
    // Whatever comes late (a ticket, the old socket's close, a minute of timers) moves nothing.
    if (to === 'closed') {
      if (from === 'fetchingTicket') await rig.grantTicket();
      firstSocket?.drop();
      await vi.advanceTimersByTimeAsync(60_000);
      expect(rig.client.status).toBe('closed');
      expect(rig.fetchTicket.mock.calls.length).toBe(ticketsBefore);
      expectHeld(rig.client);
    }
  });

  it('switched on without an address it stays idle and asks for nothing', async () => {
    const rig = await reach('idle', null);
    await fire(rig, 'switch on');
    expect(rig.client.status).toBe('idle');
    expect(rig.fetchTicket).not.toHaveBeenCalled();
    expectHeld(rig.client);
  });

  it('a socket that cannot be made counts as a drop', async () => {
    const blocked = () => {
      throw new Error('blocked');
    };
    const client = new RealtimeClient({ createSocket: blocked, fetchTicket: () => Promise.resolve('t'), realtimeUrl: () => 'ws://host/ws' });
    client.setAuthenticated(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(client.status).toBe('backingOff');
    expectHeld(client);
    client.setAuthenticated(false);
  });

  it('every status can be switched off, and only switching on leaves closed', () => {
    for (const status of Object.keys(TRANSITIONS) as RealtimeStatus[]) {
      if (status !== 'closed') expect(nextStatus(status, 'switchOff')).toBe('closed');
    }
    expect(Object.keys(TRANSITIONS.closed)).toEqual(['switchOn']);
  });
});

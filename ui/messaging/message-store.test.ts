import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { placeholderChat, type Attachment, type Chat } from './conversation-model.ts';
import { useMessageStore, type ShareCard } from './message-store.ts';
import { parseFrame, realtimeClient } from './realtime-client.ts';

const ME = 'me';
const T0 = Date.parse('2026-03-01T10:00:00Z');
const at = (s: number) => new Date(T0 + s * 1000).toISOString();

function wire(id: string, over: Record<string, unknown> = {}) {
  return { id, conversationId: 'c1', senderId: 'peer', kind: 'text', createdAt: at(10), textPlain: id, ...over };
}

function inboxRow(id: string, over: Record<string, unknown> = {}) {
  return { id, createdAt: at(0), conversationType: 'dm', otherUser: { id: 'peer', username: 'peer', displayName: 'Peer' }, ...over };
}

type Route = (request: SeenRequest) => Response | Promise<Response>;

/** A fake service: answers by path; unknown paths fail. */
function fakeService(routes: Record<string, Route>) {
  return installFakeFetch((request) => {
    const path = new URL(request.url, 'http://x').pathname.replace(/^\/api/, '');
    const route = routes[path];
    return route ? route(request) : failure(404, 'NOT_FOUND', `no ${path}`);
  });
}

const chat = (id = 'c1'): Chat => useMessageStore.getState().chats.find((c) => c.id === id) ?? placeholderChat(id);
const thread = (id = 'c1') => useMessageStore.getState().threadStates[id];
const ids = (id = 'c1') => thread(id)?.messages.map((m) => m.id);

/** A frame as the channel would hand it to the store's handler. */
function frame(f: unknown) {
  const event = parseFrame(JSON.stringify(f));
  if (event) useMessageStore.getState().handleRealtimeEvent(event);
}

let typingSent: unknown[];
let delivered: unknown[];

beforeEach(() => {
  vi.spyOn(realtimeClient, 'setAuthenticated').mockImplementation(() => {});
  typingSent = [];
  delivered = [];
  vi.spyOn(realtimeClient, 'sendTyping').mockImplementation((...args) => void typingSent.push(args));
  vi.spyOn(realtimeClient, 'sendDelivered').mockImplementation((...args) => void delivered.push(args));
  useMessageStore.getState().reset();
  useMessageStore.getState().configure(ME);
});

afterEach(() => {
  useMessageStore.getState().reset();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}

describe('sending', () => {
  it.each([
    ['the echo before the answer', true],
    ['the answer before the echo', false],
  ])('%s leaves one entry that is not sending', async (_name, echoFirst) => {
    const answer = deferred<Response>();
    let clientId = '';
    fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
      '/conversations/c1': () => envelope({ messages: [], readStates: [] }),
      '/messages/read': () => envelope({}),
      '/messages/create': (r) => {
        clientId = (r.body as { clientId: string }).clientId;
        return answer.promise;
      },
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    const sending = useMessageStore.getState().sendText(chat(), '  hello  ');
    await settle();
    expect(thread()?.messages).toEqual([expect.objectContaining({ id: clientId, text: 'hello', isSending: true, senderName: 'You' })]);
    const stored = wire('m9', { senderId: ME, clientId, textPlain: 'hello' });
    if (echoFirst) frame({ type: 'message_created', conversationId: 'c1', msg: stored });
    answer.resolve(envelope({ message: stored }));
    await sending;
    if (!echoFirst) frame({ type: 'message_created', conversationId: 'c1', msg: stored });
    expect(thread()?.messages).toEqual([expect.objectContaining({ id: 'm9', isSending: false })]);
    expect(delivered).toEqual([]);
  });

  it("a peer's clientId equal to an own entry's id replaces nothing", async () => {
    const answer = deferred<Response>();
    let clientId = '';
    fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
      '/conversations/c1': () => envelope({ messages: [] }),
      '/messages/create': (r) => {
        clientId = (r.body as { clientId: string }).clientId;
        return answer.promise;
      },
    });
    await useMessageStore.getState().loadThread(chat());
    void useMessageStore.getState().sendText(chat(), 'mine');
    await settle();
    frame({ type: 'message_created', conversationId: 'c1', msg: wire('p1', { clientId }) });
    expect(ids()).toEqual([clientId, 'p1']);
  });

  it('a failed text send keeps the text in a failed entry and the inbox row as it was; Retry sends it once the service is back', async () => {
    let down = true;
    const created: { clientId: string; text: string }[] = [];
    fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1', { lastMessage: wire('m0', { textPlain: 'earlier', createdAt: at(5) }), lastMessageAt: at(5) })] }),
      '/conversations/c1': () => envelope({ messages: [wire('m0', { textPlain: 'earlier', createdAt: at(5) })] }),
      '/messages/read': () => envelope({}),
      '/messages/create': (r) => {
        if (down) return Promise.reject(new TypeError('Failed to fetch'));
        const body = r.body as { clientId: string; text: string };
        created.push(body);
        return envelope({ message: wire('m1', { senderId: ME, clientId: body.clientId, textPlain: body.text, createdAt: at(60) }) });
      },
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    await useMessageStore.getState().sendText(chat(), '  do not lose me  ');
    await settle();
    const failed = thread()?.messages.at(-1);
    expect(failed).toMatchObject({ text: 'do not lose me', isSending: false, failed: true });
    expect(chat().lastMessage).toBe('earlier');
    expect(useMessageStore.getState().sendErrors.c1).toBe('Couldnt send message');
    // An inbox reload does not bring the unsent text back into the row.
    await useMessageStore.getState().refreshInbox();
    expect(chat().lastMessage).toBe('earlier');

    down = false;
    await useMessageStore.getState().retrySend('c1', failed!.id);
    expect(created).toEqual([expect.objectContaining({ clientId: failed!.id, text: 'do not lose me' })]);
    expect(ids()).toEqual(['m0', 'm1']);
    expect(thread()?.messages.some((m) => m.failed)).toBe(false);
    expect(chat().lastMessage).toBe('do not lose me');
    expect(useMessageStore.getState().sendErrors.c1).toBeUndefined();
  });

  it('the notice of a failed send goes with the next send that succeeds', async () => {
    let down = true;
    fakeService({
      '/conversations/c1': () => envelope({ messages: [] }),
      '/messages/create': (r) =>
        down ? failure(503, 'X', 'resting') : envelope({ message: wire('m1', { senderId: ME, clientId: (r.body as { clientId: string }).clientId }) }),
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
    });
    await useMessageStore.getState().loadThread(chat());
    await useMessageStore.getState().sendText(chat(), 'first');
    expect(useMessageStore.getState().sendErrors.c1).toBe('Couldnt send message');
    down = false;
    await useMessageStore.getState().sendProfileShare(chat(), 'u2', 'two', null, null);
    expect(useMessageStore.getState().sendErrors.c1).toBeUndefined();
    expect(thread()?.messages.map((m) => [m.text, m.failed === true])).toEqual([['first', true], ['m1', false]]);
  });

  it('a failed share only removes its entry', async () => {
    const seen = fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
      '/conversations/c1': () => envelope({ messages: [] }),
      '/music/apple/songs/a1': () => failure(404, 'NOT_FOUND', 'nope'),
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    const inboxLoads = () => seen.filter((r) => r.url.endsWith('/inbox')).length;
    const before = inboxLoads();
    const share = useMessageStore.getState().sendTrackShare(chat(), 'a1', 'Song', 'Band', null);
    expect(thread()?.messages[0]?.attachment).toMatchObject({ kind: 'song', title: 'Song', sourceId: 'a1' });
    await share;
    await settle();
    expect(ids()).toEqual([]);
    expect(inboxLoads()).toBe(before);
  });

  it('two failed sends leave the row on the last message that went; Discard lets each go', async () => {
    const answers: Record<string, ReturnType<typeof deferred<Response>>> = {};
    const sent: string[] = [];
    fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1', { lastMessage: wire('m0', { textPlain: 'earlier', createdAt: at(5) }), lastMessageAt: at(5) })] }),
      '/conversations/c1': () => envelope({ messages: [wire('m0', { textPlain: 'earlier', createdAt: at(5) })] }),
      '/messages/read': () => envelope({}),
      '/messages/create': (r) => {
        const { text } = r.body as { text: string };
        sent.push(text);
        answers[text] = deferred<Response>();
        return answers[text].promise;
      },
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    const first = useMessageStore.getState().sendText(chat(), 'one');
    const second = useMessageStore.getState().sendText(chat(), 'two');
    await settle();
    expect(chat().lastMessage).toBe('two');
    // The earlier send fails first, then the later one: the row passes over both.
    answers.one!.resolve(failure(503, 'DOWN', 'resting'));
    await first;
    answers.two!.resolve(failure(503, 'DOWN', 'resting'));
    await second;
    expect(chat().lastMessage).toBe('earlier');
    const [one, two] = thread()!.messages.filter((m) => m.failed);

    // Discard asks nothing of the service; the notice stays while a failed text is left.
    useMessageStore.getState().discardSend('c1', two!.id);
    expect(ids()).toEqual(['m0', one!.id]);
    expect(useMessageStore.getState().sendErrors.c1).toBe('Couldnt send message');
    useMessageStore.getState().discardSend('c1', one!.id);
    expect(ids()).toEqual(['m0']);
    expect(chat().lastMessage).toBe('earlier');
    expect(useMessageStore.getState().sendErrors.c1).toBeUndefined();
    expect(sent).toEqual(['one', 'two']);
  });

  it('Discard leaves entries that did not fail alone', async () => {
    fakeService({ '/conversations/c1': () => envelope({ messages: [wire('m0')] }), '/messages/read': () => envelope({}), '/inbox': () => envelope({ inbox: [] }) });
    await useMessageStore.getState().loadThread(chat());
    useMessageStore.getState().discardSend('c1', 'm0');
    expect(ids()).toEqual(['m0']);
  });

  it.each<[string, ShareCard, string | null, string, Record<string, unknown>, Partial<Attachment>]>([
    ['a song', { kind: 'song', appleSourceId: 'a1', title: 'Night Drive', artistName: 'Neon', artworkUrl: 'https://art/1.jpg' }, '/music/apple/songs/a1', 'track_share', { trackId: 't1' }, { kind: 'song', title: 'Night Drive', subtitle: 'Neon', imageUrl: 'https://art/1.jpg', source: 'apple_music', sourceId: 'a1', entityId: null }],
    ['an album', { kind: 'album', appleSourceId: 'b1', title: 'Blue', artistName: null, artworkUrl: null }, '/music/apple/albums/b1', 'album_share', { albumId: 't1' }, { kind: 'album', title: 'Blue', subtitle: null, source: 'apple_music', sourceId: 'b1' }],
    ['an artist', { kind: 'artist', appleSourceId: 'r1', name: 'Neon', imageUrl: 'https://art/r.jpg' }, '/music/apple/artists/r1', 'artist_share', { artistId: 't1' }, { kind: 'artist', title: 'Neon', subtitle: null, imageUrl: 'https://art/r.jpg', source: 'apple_music', sourceId: 'r1' }],
    ['a profile', { kind: 'profile', userId: 'u2', username: 'nova', displayName: null, avatarUrl: null }, null, 'profile_share', { userId: 'u2' }, { kind: 'profile', title: 'nova', subtitle: '@nova', username: 'nova', entityId: 'u2', source: null }],
  ])('sendShare: %s shows its card at once, resolves what needs it, and settles on the service copy', async (_name, card, resolvePath, kind, idField, attachment) => {
    const created: Record<string, unknown>[] = [];
    const seen = fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
      '/conversations/c1': () => envelope({ messages: [] }),
      '/music/apple/songs/a1': () => envelope({ track: { id: 't1' } }),
      '/music/apple/albums/b1': () => envelope({ album: { id: 't1' } }),
      '/music/apple/artists/r1': () => envelope({ artist: { id: 't1' } }),
      '/messages/create': (r) => {
        const body = r.body as Record<string, unknown>;
        created.push(body);
        return envelope({ message: wire('s1', { senderId: ME, kind, textPlain: null, clientId: body.clientId }) });
      },
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    const sending = useMessageStore.getState().sendShare(chat(), card);
    const shown = thread()!.messages[0]!;
    expect(shown).toMatchObject({ kind, isSending: true, text: null, attachment: { ...attachment, id: shown.id } });
    await sending;
    expect(created).toEqual([{ conversationId: 'c1', clientId: shown.id, kind, ...idField }]);
    expect(seen.some((r) => r.url.includes('/music/apple/'))).toBe(resolvePath !== null);
    if (resolvePath) expect(seen.some((r) => new URL(r.url, 'http://x').pathname === `/api${resolvePath}`)).toBe(true);
    expect(thread()!.messages).toEqual([expect.objectContaining({ id: 's1', kind, isSending: false })]);
  });

  it('text of spaces sends nothing', async () => {
    const seen = fakeService({});
    await useMessageStore.getState().sendText(chat(), '   \n ');
    expect(seen).toEqual([]);
    expect(thread()).toBeUndefined();
  });
});

describe('loading', () => {
  it('the first load keeps a message that arrived meanwhile', async () => {
    const page = deferred<Response>();
    fakeService({ '/conversations/c1': () => page.promise, '/messages/read': () => envelope({}), '/inbox': () => envelope({ inbox: [] }) });
    const loading = useMessageStore.getState().loadThread(chat());
    await settle();
    // The thread exists (loading), so a live message lands in it.
    frame({ type: 'message_created', conversationId: 'c1', msg: wire('live', { createdAt: at(50) }) });
    page.resolve(envelope({ messages: [wire('m2', { createdAt: at(20) }), wire('m1')], readStates: [], hasMore: false }));
    await loading;
    expect(ids()).toEqual(['m1', 'm2', 'live']);
  });

  it('a failed first load is tried again on the next open, also after a message came in', async () => {
    let fail = true;
    const seen = fakeService({
      '/conversations/c1': () => (fail ? failure(500, 'X', 'Chat is down') : envelope({ messages: [wire('m1')] })),
      '/messages/read': () => envelope({}),
      '/inbox': () => envelope({ inbox: [] }),
    });
    await useMessageStore.getState().loadThread(chat());
    expect(thread()).toMatchObject({ error: 'Chat is down', isLoading: false });
    frame({ type: 'message_created', conversationId: 'c1', msg: wire('live', { createdAt: at(50) }) });
    fail = false;
    await useMessageStore.getState().loadThread(chat());
    expect(ids()).toEqual(['m1', 'live']);
    expect(seen.filter((r) => r.url.includes('/conversations/c1'))).toHaveLength(2);
  });

  it('reopening a loaded chat fetches nothing; when it shows unread it is marked read', async () => {
    const seen = fakeService({
      '/inbox': () => envelope({ inbox: [inboxRow('c1', { lastMessage: wire('m1'), lastMessageAt: at(10), lastReadAt: at(10) })] }),
      '/conversations/c1': () => envelope({ messages: [wire('m1')] }),
      '/messages/read': () => envelope({}),
    });
    await useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().loadThread(chat());
    const count = seen.length;
    await useMessageStore.getState().loadThread(chat());
    expect(seen.length).toBe(count);

    // A message from the peer while the chat is not on screen: the row turns unread.
    frame({ type: 'message_created', conversationId: 'c1', msg: wire('m2', { createdAt: at(30) }) });
    expect(chat().unreadCount).toBe(1);
    await useMessageStore.getState().loadThread(chat());
    const after = seen.slice(count);
    expect(after.map((r) => r.url)).toEqual([expect.stringContaining('/messages/read')]);
    expect(after[0]!.body).toEqual({ conversationId: 'c1', messageId: 'm2' });
    expect(chat().unreadCount).toBe(0);
  });

  it('older pages merge by id in front of the thread', async () => {
    fakeService({
      '/conversations/c1': (r) =>
        new URL(r.url, 'http://x').searchParams.get('cursor') === 'k1'
          ? envelope({ messages: [wire('m2', { createdAt: at(2) }), wire('m1', { createdAt: at(1) })], hasMore: false, nextCursor: null })
          : envelope({ messages: [wire('m3', { createdAt: at(3) }), wire('m2', { createdAt: at(2) })], hasMore: true, nextCursor: 'k1' }),
      '/messages/read': () => envelope({}),
      '/inbox': () => envelope({ inbox: [] }),
    });
    await useMessageStore.getState().loadThread(chat());
    await useMessageStore.getState().loadOlderMessages(chat());
    expect(ids()).toEqual(['m1', 'm2', 'm3']);
    expect(thread()).toMatchObject({ hasMore: false, isLoadingOlder: false });
  });

  it('an older inbox answer never overwrites a newer one', async () => {
    const slow = deferred<Response>();
    let call = 0;
    fakeService({ '/inbox': () => (++call === 1 ? slow.promise : envelope({ inbox: [inboxRow('new')] })) });
    const first = useMessageStore.getState().refreshInbox();
    await useMessageStore.getState().refreshInbox();
    slow.resolve(envelope({ inbox: [inboxRow('old')] }));
    await first;
    expect(useMessageStore.getState().chats.map((c) => c.id)).toEqual(['new']);
  });

  it('a burst of messages from a chat not in the inbox gives one or two loads', async () => {
    const gate = deferred<Response>();
    const seen = fakeService({ '/inbox': () => gate.promise });
    for (let i = 0; i < 10; i++) frame({ type: 'message_created', conversationId: 'cX', msg: wire(`b${i}`, { conversationId: 'cX' }) });
    gate.resolve(envelope({ inbox: [] }));
    await settle();
    await settle();
    expect(seen.filter((r) => r.url.endsWith('/inbox')).length).toBeLessThanOrEqual(2);
  });

  it.each(['inbox', 'thread', 'older'])('a reset during a %s load drops its answer', async (kind) => {
    const gate = deferred<Response>();
    fakeService({ '/inbox': () => gate.promise, '/conversations/c1': () => gate.promise });
    if (kind === 'older') useMessageStore.setState({ threadStates: { c1: { messages: [], hasMore: true, nextCursor: 'k', readStates: [], isLoading: false, isLoadingOlder: false, error: null } } });
    const load =
      kind === 'inbox' ? useMessageStore.getState().refreshInbox() : kind === 'thread' ? useMessageStore.getState().loadThread(chat()) : useMessageStore.getState().loadOlderMessages(chat());
    useMessageStore.getState().reset();
    gate.resolve(envelope({ inbox: [inboxRow('c1')], messages: [wire('m1')] }));
    await load;
    expect(useMessageStore.getState().chats).toEqual([]);
    expect(useMessageStore.getState().threadStates).toEqual({});
  });
});

describe('live updates', () => {
  it('an unsend removes the message from the loaded thread and reloads the inbox', async () => {
    const seen = fakeService({ '/conversations/c1': () => envelope({ messages: [wire('m2', { createdAt: at(20) }), wire('m1')] }), '/messages/read': () => envelope({}), '/inbox': () => envelope({ inbox: [] }) });
    await useMessageStore.getState().loadThread(chat());
    frame({ type: 'message_unsent', conversationId: 'c1', messageId: 'm1' });
    await settle();
    expect(ids()).toEqual(['m2']);
    expect(seen.some((r) => r.url.endsWith('/inbox'))).toBe(true);
  });

  it('typing: order, extension, expiry and the three labels', () => {
    vi.useFakeTimers();
    const group: Chat = { ...placeholderChat('g'), kind: 'group', memberNames: ['First Member'] };
    const store = () => useMessageStore.getState();
    frame({ type: 'typing', conversationId: 'g', userId: 'a', username: 'ann', isTyping: true });
    expect(store().typingLabel(group)).toBe('ann is typing...');
    vi.advanceTimersByTime(3000);
    frame({ type: 'typing', conversationId: 'g', userId: 'b', isTyping: true });
    expect(store().typingLabel(group)).toBe('ann and First Member are typing...');
    frame({ type: 'typing', conversationId: 'g', userId: 'a', username: 'ann', isTyping: true });
    frame({ type: 'typing', conversationId: 'g', userId: 'c', username: 'cy', isTyping: true });
    expect(store().typingLabel(group)).toBe('Several people are typing...');
    frame({ type: 'typing', conversationId: 'g', userId: 'c', isTyping: 'true' });
    expect(store().typingLabel(group)).toBe('ann and First Member are typing...');
    vi.advanceTimersByTime(1000);
    frame({ type: 'typing', conversationId: 'g', userId: 'a', username: 'ann', isTyping: true });
    vi.advanceTimersByTime(4000); // b goes 5 s after its only mark; a was extended and keeps its place.
    expect(store().typingLabel(group)).toBe('ann is typing...');
    vi.advanceTimersByTime(1000);
    expect(store().typingLabel(group)).toBeNull();
    expect(store().typingByConversation).toEqual({});
    frame({ type: 'typing', conversationId: 'g', userId: ME, isTyping: true });
    expect(store().typingByConversation).toEqual({});
  });

  it('local typing sends only changes, and the first stop sends false', () => {
    const store = useMessageStore.getState();
    store.stopLocalTyping('c1');
    store.setLocalTyping('c1', true);
    store.setLocalTyping('c1', true);
    store.stopLocalTyping('c1');
    expect(typingSent).toEqual([
      ['c1', false],
      ['c1', true],
      ['c1', false],
    ]);
  });

  it('read marks move the receipt once the Chat is known', async () => {
    fakeService({
      '/conversations/c1': () => envelope({ messages: [wire('m2', { senderId: ME, createdAt: at(20) }), wire('m1', { senderId: ME })] }),
      '/inbox': () => envelope({ inbox: [inboxRow('c1')] }),
      '/messages/read': () => envelope({}),
    });
    // Opened by link before the inbox: no receipts yet.
    await useMessageStore.getState().loadThread(chat());
    frame({ type: 'conversation.read', conversationId: 'c1', userId: 'peer', lastReadMessageId: 'm1', lastReadAt: 'not a time' });
    expect(thread()?.messages.map((m) => m.readReceiptLabel)).toEqual([null, null]);
    await useMessageStore.getState().refreshInbox();
    expect(thread()?.messages.map((m) => m.readReceiptLabel)).toEqual(['Seen', null]);
    frame({ type: 'conversation.read', conversationId: 'c1', userId: 'peer', lastReadMessageId: 'm2', lastReadAt: at(25) });
    expect(thread()?.messages[0]?.readReceiptLabel).toBeNull();
    expect(thread()?.messages[1]?.readReceiptLabel).toMatch(/^Read at /);
  });
});

describe('lifecycle', () => {
  it('start twice registers one handler and loads the inbox once; reset then start loads it again', async () => {
    const seen = fakeService({ '/inbox': () => envelope({ inbox: [] }) });
    const addHandler = vi.spyOn(realtimeClient, 'addHandler');
    useMessageStore.getState().start();
    useMessageStore.getState().start();
    await settle();
    expect(addHandler).toHaveBeenCalledTimes(1);
    expect(seen.filter((r) => r.url.endsWith('/inbox'))).toHaveLength(1);
    useMessageStore.getState().reset();
    expect(realtimeClient.handlers.size).toBe(0);
    useMessageStore.getState().configure(ME);
    useMessageStore.getState().start();
    await settle();
    expect(seen.filter((r) => r.url.endsWith('/inbox'))).toHaveLength(2);
  });

  it('the inbox error is the service message when nothing is shown, silent otherwise', async () => {
    let fail = true;
    fakeService({ '/inbox': () => (fail ? failure(503, 'X', 'Inbox is resting') : envelope({ inbox: [inboxRow('c1')] })) });
    await useMessageStore.getState().refreshInbox();
    expect(useMessageStore.getState()).toMatchObject({ inboxError: 'Inbox is resting', isLoadingInbox: false });
    fail = false;
    await useMessageStore.getState().refreshInbox();
    fail = true;
    await useMessageStore.getState().refreshInbox();
    expect(useMessageStore.getState()).toMatchObject({ inboxError: null, isLoadingInbox: false });
    expect(useMessageStore.getState().chats).toHaveLength(1);
  });

  it('a removed chat does not come back with an answer begun before', async () => {
    const gate = deferred<Response>();
    let call = 0;
    fakeService({ '/inbox': () => (++call === 1 ? envelope({ inbox: [inboxRow('g1')] }) : gate.promise) });
    await useMessageStore.getState().refreshInbox();
    const late = useMessageStore.getState().refreshInbox();
    useMessageStore.getState().removeChat('g1');
    gate.resolve(envelope({ inbox: [inboxRow('g1')] }));
    await late;
    expect(useMessageStore.getState().chats).toEqual([]);
  });
});

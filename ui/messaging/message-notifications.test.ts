import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UI_PREFS_DEFAULTS, useUiPrefs } from '../core/stores/ui-prefs.ts';
import { placeholderChat, type Chat, type Message } from './conversation-model.ts';
import {
  MUTED_CHATS_KEY,
  NOTIFY_INTERVAL_MS,
  noticeFor,
  notifyVerdict,
  resetAnnouncements,
  setUserBlocked,
  useMutedChats,
  type NotifyCase,
} from './message-notifications.ts';
import { messageRecord } from './message-fixtures.ts';
import { useMessageStore } from './message-store.ts';
import { parseFrame, realtimeClient } from './realtime-client.ts';

const NOW = 1_000_000;
const base: NotifyCase = {
  senderId: 'peer',
  selfUserId: 'me',
  enabled: true,
  available: true,
  chatOpen: false,
  windowFocused: false,
  muted: false,
  senderBlocked: false,
  lastShownAt: undefined,
  now: NOW,
};

describe('notifyVerdict', () => {
  it.each<[string, Partial<NotifyCase>, string]>([
    ['a message from someone else in the background', {}, 'show'],
    ['outside the desktop app', { available: false }, 'unavailable'],
    ['with the setting off', { enabled: false }, 'off'],
    ['the user’s own message (another device)', { senderId: 'me' }, 'own'],
    ['before the user is known', { selfUserId: null }, 'own'],
    ['in the chat that is open', { chatOpen: true }, 'open'],
    ['while the window has the focus', { windowFocused: true }, 'focused'],
    ['in a muted chat', { muted: true }, 'muted'],
    ['from someone the user blocked', { senderBlocked: true }, 'blocked'],
    ['9.9 s after the chat’s last notice', { lastShownAt: NOW - NOTIFY_INTERVAL_MS + 100 }, 'recent'],
    ['10 s after the chat’s last notice', { lastShownAt: NOW - NOTIFY_INTERVAL_MS }, 'show'],
    ['own message wins over every other reason', { senderId: 'me', muted: true, chatOpen: true }, 'own'],
  ])('%s: %s', (_what, over, expected) => {
    expect(notifyVerdict({ ...base, ...over })).toBe(expected);
  });
});

const message = (over: Partial<Message> = {}): Message =>
  messageRecord({ sender: { id: 'peer', username: 'peer', displayName: 'Nova Rae', avatarUrl: null }, ...over });

const dm: Chat = { ...placeholderChat('c1'), name: 'Nova Rae' };
const group: Chat = { ...placeholderChat('g/1'), kind: 'group', name: 'Basement crew', members: [{ id: 'k', username: 'kai', displayName: null, avatarUrl: null }] };

describe('noticeFor', () => {
  it.each<[string, Chat, Partial<Message>, { title: string; body: string; path: string }]>([
    ['a direct message', dm, {}, { title: 'Nova Rae', body: 'hey', path: '/inbox/c1' }],
    ['a group message names the group too', group, { senderId: 'k', sender: null, textPlain: 'on my way' }, { title: 'kai — Basement crew', body: 'on my way', path: '/inbox/g%2F1' }],
    ['a shared track', dm, { kind: 'track_share', textPlain: null }, { title: 'Nova Rae', body: 'Sent a track', path: '/inbox/c1' }],
    ['line breaks fold into spaces', dm, { textPlain: 'one\n\ntwo' }, { title: 'Nova Rae', body: 'one two', path: '/inbox/c1' }],
    ['a long text is cut with an ellipsis', dm, { textPlain: 'x'.repeat(300) }, { title: 'Nova Rae', body: `${'x'.repeat(99)}…`, path: '/inbox/c1' }],
  ])('%s', (_what, chat, over, expected) => {
    expect(noticeFor(chat, message(over))).toEqual({ tag: chat.id, ...expected });
  });
});

describe('announcing from the realtime channel', () => {
  let invoke: ReturnType<typeof vi.fn>;
  let focused = false;

  const deliver = (msg: Record<string, unknown>, conversationId = 'c1') => {
    const event = parseFrame(JSON.stringify({ type: 'message_created', conversationId, msg: { conversationId, kind: 'text', createdAt: '2026-03-01T10:00:00Z', ...msg } }));
    if (event) useMessageStore.getState().handleRealtimeEvent(event);
  };

  beforeEach(() => {
    invoke = vi.fn(() => Promise.resolve(true));
    vi.stubGlobal('__VELTO_HOSTED__', true);
    vi.stubGlobal('__VELTO_HOST__', { invoke, origins: { api: 'http://127.0.0.1:1' } });
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
    vi.spyOn(realtimeClient, 'sendDelivered').mockImplementation(() => {});
    vi.spyOn(realtimeClient, 'setAuthenticated').mockImplementation(() => {});
    // Events for chats the store does not hold ask for the inbox; it never answers here.
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => {})));
    focused = false;
    useUiPrefs.setState({ ...UI_PREFS_DEFAULTS });
    useMutedChats.setState({ mutedChatIds: [] });
    useMessageStore.getState().reset();
    useMessageStore.getState().configure('me');
  });

  afterEach(() => {
    useMessageStore.getState().reset();
    localStorage.removeItem(MUTED_CHATS_KEY);
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const notices = () => invoke.mock.calls.filter(([op]) => op === 'desktopNotify').map(([, args]) => args as { tag: string; title: string });

  it('asks the host for one notice per chat in 10 s, with the sender and the preview', () => {
    vi.useFakeTimers({ now: NOW });
    deliver({ id: 'm1', senderId: 'peer', textPlain: 'first', sender: { id: 'peer', username: 'nova', displayName: 'Nova' } });
    deliver({ id: 'm2', senderId: 'peer', textPlain: 'second' });
    deliver({ id: 'x1', senderId: 'other', textPlain: 'elsewhere' }, 'c2');
    expect(notices()).toEqual([
      { tag: 'c1', title: 'Nova', body: 'first', path: '/inbox/c1' },
      expect.objectContaining({ tag: 'c2', body: 'elsewhere' }),
    ]);
    vi.setSystemTime(NOW + NOTIFY_INTERVAL_MS);
    deliver({ id: 'm3', senderId: 'peer', textPlain: 'third' });
    expect(notices().map((n) => n.tag)).toEqual(['c1', 'c2', 'c1']);
  });

  it('stays quiet for own, open, focused, muted and blocked cases and with the setting off', () => {
    deliver({ id: 'own', senderId: 'me', textPlain: 'mine' });
    useMessageStore.getState().setViewing('c1');
    deliver({ id: 'open', senderId: 'peer', textPlain: 'seen' });
    useMessageStore.getState().setViewing(null);
    focused = true;
    deliver({ id: 'focus', senderId: 'peer', textPlain: 'seen' });
    focused = false;
    useMutedChats.getState().setChatMuted('c1', true);
    deliver({ id: 'muted', senderId: 'peer', textPlain: 'hush' });
    setUserBlocked('troll', true);
    deliver({ id: 'blocked', senderId: 'troll', textPlain: 'hi' }, 'g1');
    useUiPrefs.getState().setMessageNotifications(false);
    deliver({ id: 'off', senderId: 'peer', textPlain: 'hi' }, 'c3');
    expect(notices()).toEqual([]);
    // Unmuting and unblocking bring them back; muting is kept in local storage.
    expect(JSON.parse(localStorage.getItem(MUTED_CHATS_KEY) ?? '{}')).toMatchObject({ state: { mutedChatIds: ['c1'] } });
    useUiPrefs.getState().setMessageNotifications(true);
    useMutedChats.getState().setChatMuted('c1', false);
    setUserBlocked('troll', false);
    deliver({ id: 'back', senderId: 'troll', textPlain: 'hi' }, 'g1');
    deliver({ id: 'back2', senderId: 'peer', textPlain: 'hi' });
    expect(notices().map((n) => n.tag)).toEqual(['g1', 'c1']);
  });

  it('sign-out forgets when notices showed', () => {
    vi.useFakeTimers({ now: NOW });
    deliver({ id: 'm1', senderId: 'peer', textPlain: 'a' });
    resetAnnouncements();
    deliver({ id: 'm2', senderId: 'peer', textPlain: 'b' });
    expect(notices()).toHaveLength(2);
  });
});

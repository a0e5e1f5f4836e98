import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { envelope, installFakeFetch } from '../core/api/fake-fetch.ts';
import { setWindowWidth } from '../core/kit/test-media.ts';
import { placeholderChat, type MessageView, type ThreadState } from './conversation-model.ts';
import { useMessageStore } from './message-store.ts';
import { separatorText } from './message-row.tsx';
import { MessagesPage } from './messages-page.tsx';
import { blocksOf } from './conversation-view.tsx';
import { realtimeClient } from './realtime-client.ts';
import { unreadBadge } from './unread-badge.ts';

const T0 = Date.parse('2026-03-03T15:00:00Z');

function view(id: string, over: Partial<MessageView> = {}): MessageView {
  return {
    id,
    kind: 'text',
    senderId: 'peer',
    senderName: 'Peer',
    text: id,
    caption: null,
    isMine: false,
    createdAt: new Date(T0).toISOString(),
    isSending: false,
    failed: false,
    readReceiptLabel: null,
    attachment: null,
    clientId: null,
    ...over,
  };
}

function threadOf(messages: MessageView[], over: Partial<ThreadState> = {}): ThreadState {
  return { messages, nextCursor: null, hasMore: false, readStates: [], isLoading: false, isLoadingOlder: false, error: null, ...over };
}

function open(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/inbox" element={<MessagesPage />} />
        <Route path="/inbox/new" element={<MessagesPage />} />
        <Route path="/inbox/requests" element={<MessagesPage />} />
        <Route path="/inbox/:conversationId" element={<MessagesPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

/** The store with its real operations, put back after each test that replaced some. */
const pristine = useMessageStore.getState();

const group = { ...placeholderChat('g1'), kind: 'group' as const, name: 'Crew', subtitle: '3 members', memberNames: ['A', 'B', 'C'] };

beforeEach(() => {
  setWindowWidth(1280);
  vi.spyOn(realtimeClient, 'setAuthenticated').mockImplementation(() => {});
  vi.spyOn(realtimeClient, 'sendTyping').mockImplementation(() => {});
  installFakeFetch(() => envelope({ inbox: [], messages: [] }));
  useMessageStore.getState().reset();
  useMessageStore.getState().configure('me');
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  useMessageStore.setState(pristine, true);
  useMessageStore.getState().reset();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Puts a loaded thread in the store and keeps the page from fetching it. */
function seedThread(id: string, thread: ThreadState, chats = [group]) {
  useMessageStore.setState({ chats, threadStates: { [id]: thread } });
  useMessageStore.setState({ loadThread: vi.fn().mockResolvedValue(undefined), refreshInbox: vi.fn().mockResolvedValue(undefined) });
}

describe('messages page', () => {
  it.each([
    ['/inbox', 'pageListOnly', 'Messages · Velto Music'],
    ['/inbox/new', 'pageSplit', 'New Message · Messages · Velto Music'],
    ['/inbox/requests', 'pageSplit', 'Follow requests · Messages · Velto Music'],
    ['/inbox/g1', 'pageSplit', 'Crew · Messages · Velto Music'],
    ['/inbox/unknown', 'pageSplit', 'Messages · Velto Music'],
  ])('%s: root classes and title', (path, mode, title) => {
    seedThread('g1', threadOf([]));
    const { container } = open(path);
    const root = container.firstElementChild!;
    expect(root.classList.contains('page')).toBe(true);
    expect(root.classList.contains(mode)).toBe(true);
    expect(document.title).toBe(title);
  });

  it.each([
    ['loading with nothing', threadOf([], { isLoading: true }), 'Loading messages…'],
    ['an error with nothing', threadOf([], { error: 'Conversation not found' }), 'Conversation not found'],
    ['older page loading', threadOf([view('m1')], { isLoadingOlder: true, hasMore: true }), 'Loading earlier messages…'],
    ['the whole history', threadOf([view('m1')]), 'Beginning of conversation'],
    ['an empty chat', threadOf([]), 'Say hi — start the chat.'],
  ])('status line: %s', (_name, thread, text) => {
    seedThread('g1', thread);
    open('/inbox/g1');
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it.each([
    ['an unknown id whose load failed', 'x9', threadOf([], { error: 'Conversation not found' }), false],
    ['an unknown id still loading', 'x9', threadOf([], { isLoading: true }), false],
    ['a new chat not in the inbox yet, loaded', 'x9', threadOf([]), true],
    ['a chat of the inbox whose load failed', 'g1', threadOf([], { error: 'Couldnt load chat' }), true],
  ])('message box for %s', (_name, id, thread, shown) => {
    seedThread(id, thread);
    open(`/inbox/${id}`);
    expect(screen.queryByRole('textbox', { name: 'Message' }) !== null).toBe(shown);
  });

  it('a picture that fails to load gives way to the initials', () => {
    seedThread('g1', threadOf([]), [{ ...group, name: 'Night Crew', avatarUrl: 'https://img.test/broken.jpg' }]);
    const { container } = open('/inbox/g1');
    const pictures = container.querySelectorAll('img[src="https://img.test/broken.jpg"]');
    expect(pictures.length).toBe(2);
    pictures.forEach((picture) => fireEvent.error(picture));
    expect(container.querySelectorAll('img[src="https://img.test/broken.jpg"]')).toHaveLength(0);
    expect(screen.getAllByText('NC')).toHaveLength(2);
  });

  it('a failed own text shows "Not sent" and "Retry", which sends it again', async () => {
    seedThread('g1', threadOf([view('c_1_1234', { isMine: true, senderId: 'me', text: 'kept for later', failed: true, clientId: 'c_1_1234' })]));
    const retrySend = vi.fn().mockResolvedValue(undefined);
    useMessageStore.setState({ retrySend });
    open('/inbox/g1');
    const row = screen.getByText('kept for later').closest('[data-message-id]') as HTMLElement;
    expect(within(row).getByText('Not sent')).toBeInTheDocument();
    await userEvent.click(within(row).getByRole('button', { name: 'Retry' }));
    expect(retrySend).toHaveBeenCalledWith('g1', 'c_1_1234');
  });

  it('Discard on a failed text, reached by keyboard, removes it and hands the focus to the composer', async () => {
    seedThread('g1', threadOf([view('m0', { text: 'before' }), view('c_1_1234', { isMine: true, senderId: 'me', text: 'let me go', failed: true, clientId: 'c_1_1234' })]));
    open('/inbox/g1');
    const row = screen.getByText('let me go').closest('[data-message-id]') as HTMLElement;
    within(row).getByRole('button', { name: 'Retry' }).focus();
    await userEvent.tab();
    expect(within(row).getByRole('button', { name: 'Discard' })).toHaveFocus();
    await userEvent.keyboard('{Enter}');
    expect(screen.queryByText('let me go')).toBeNull();
    expect(screen.getByText('before')).toBeInTheDocument();
    expect(useMessageStore.getState().threadStates.g1?.messages.map((m) => m.id)).toEqual(['m0']);
    expect(screen.getByRole('textbox', { name: 'Message' })).toHaveFocus();
  });

  it('shows the empty state, the inbox texts and rows with their unread dot', () => {
    useMessageStore.setState({ refreshInbox: vi.fn().mockResolvedValue(undefined), inboxError: 'Inbox is resting' });
    const { unmount } = open('/inbox');
    expect(screen.getByRole('heading', { name: 'Your messages' })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Send message' })).toHaveAttribute('href', '/inbox/new');
    expect(screen.getByText('Inbox is resting')).toBeInTheDocument();
    unmount();
    useMessageStore.setState({ inboxError: null, chats: [{ ...group, lastMessage: 'yo', time: '2m', unreadCount: 1 }] });
    open('/inbox');
    const row = screen.getByRole('button', { name: /Crew/ });
    expect(within(row).getByText('yo · 2m')).toBeInTheDocument();
    expect(within(row).getByRole('img', { name: 'Unread' })).toBeInTheDocument();
  });

  it('group sender labels start each run of another person; own messages have none', () => {
    seedThread('g1', threadOf([view('a1', { senderId: 'a', senderName: 'Ann' }), view('a2', { senderId: 'a', senderName: 'Ann' }), view('b1', { senderId: 'b', senderName: 'Bo' }), view('m1', { senderId: 'me', senderName: 'You', isMine: true })]));
    open('/inbox/g1');
    expect(screen.getAllByText('Ann')).toHaveLength(1);
    expect(screen.getAllByText('Bo')).toHaveLength(1);
    expect(screen.queryByText('You')).toBeNull();
  });

  it('Enter sends, Shift+Enter and a composition do not, spaces cannot be sent', () => {
    seedThread('g1', threadOf([]));
    const sendText = vi.fn().mockResolvedValue(undefined);
    useMessageStore.setState({ sendText });
    open('/inbox/g1');
    const box = screen.getByRole('textbox', { name: 'Message' });
    const send = screen.getByRole('button', { name: 'Send' });
    fireEvent.change(box, { target: { value: '   ' } });
    expect(send).toBeDisabled();
    fireEvent.keyDown(box, { key: 'Enter' });
    fireEvent.change(box, { target: { value: 'hello' } });
    fireEvent.keyDown(box, { key: 'Enter', shiftKey: true });
    fireEvent.keyDown(box, { key: 'Enter', isComposing: true });
    expect(sendText).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(sendText).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ id: 'g1' }), 'hello');
    expect(box).toHaveValue('');
  });

  it('a double-click on Send sends the text once, with one bubble', async () => {
    seedThread('g1', threadOf([]));
    const seen = installFakeFetch((r) => {
      const body = r.body as { clientId: string; text: string };
      return envelope({ message: { id: 'm1', conversationId: 'g1', senderId: 'me', kind: 'text', textPlain: body.text, createdAt: new Date().toISOString(), clientId: body.clientId } });
    });
    open('/inbox/g1');
    fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'once' } });
    await userEvent.dblClick(screen.getByRole('button', { name: 'Send' }));
    await waitFor(() => expect(useMessageStore.getState().threadStates.g1!.messages.map((m) => [m.id, m.isSending])).toEqual([['m1', false]]));
    expect(seen.filter((r) => r.url.endsWith('/messages/create')).map((r) => (r.body as { text: string }).text)).toEqual(['once']);
    expect(screen.getAllByText('once')).toHaveLength(1);
  });

  it('a chat opened by link switches from "Chat" to its name without clearing the composer', () => {
    seedThread('g1', threadOf([]), []);
    open('/inbox/g1');
    expect(screen.getByRole('heading', { name: 'Chat', level: 2 })).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Message' }), { target: { value: 'draft' } });
    act(() => useMessageStore.setState({ chats: [group] }));
    expect(screen.getByRole('heading', { name: 'Crew', level: 2 })).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Message' })).toHaveValue('draft');
  });

  it.each([
    [820, true],
    [821, false],
  ])('at %i px the back button shows: %s', (width, shown) => {
    setWindowWidth(width);
    seedThread('g1', threadOf([]));
    open('/inbox/g1');
    expect(screen.queryByRole('link', { name: 'Back to messages' }) !== null).toBe(shown);
  });
});

describe('time separators', () => {
  it.each([
    ['30 minutes apart', 30, false],
    ['31 minutes apart', 31, true],
  ])('%s', (_name, minutes, shown) => {
    const a = view('a');
    const b = view('b', { createdAt: new Date(T0 + minutes * 60_000).toISOString() });
    expect(separatorText(a, b) !== null).toBe(shown);
    expect(separatorText(undefined, a)).toBeNull();
    expect(separatorText(a, view('c', { createdAt: 'garbage' }))).toBeNull();
  });
});

describe('unread badge', () => {
  it.each([
    [0, null],
    [1, { text: '1', description: '1 unread chat' }],
    [9, { text: '9', description: '9 unread chats' }],
    [10, { text: '9+', description: '10 unread chats' }],
  ])('%i unread chats', (count, expected) => {
    expect(unreadBadge(count)).toEqual(expected);
  });
});

describe('row blocks of a long thread', () => {
  const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => view(`m${from + i}`));

  it('an older page in front and a new message at the end leave the other blocks as they were', () => {
    const first = ids(1000, 1040);
    const older = [...ids(960, 1000), ...first];
    const newer = [...older, view('m1040')];
    const before = blocksOf(older, 'm1000');
    const after = blocksOf(newer, 'm1000');
    expect(before.map((b) => [b.key, b.messages.length])).toEqual([[-1, 40], [0, 40]]);
    expect(after.map((b) => [b.key, b.messages.length])).toEqual([[-1, 40], [0, 41]]);
    // The block in front holds the same message objects; the one after it knows its predecessor.
    expect(after[0]!.messages.every((m, i) => m === before[0]!.messages[i])).toBe(true);
    expect(after[1]!.before).toBe(older[39]);
    expect(blocksOf(newer, 'm1000').flatMap((b) => b.messages)).toEqual(newer);
  });

  it.each([
    ['no base yet', null],
    ['a base that was removed', 'gone'],
  ])('with %s it counts from the first message', (_name, baseId) => {
    const messages = ids(0, 120);
    const blocks = blocksOf(messages, baseId);
    expect(blocks.map((b) => b.messages.length)).toEqual([50, 50, 20]);
    expect(blocks.flatMap((b) => b.messages)).toEqual(messages);
    expect(blocksOf([], baseId)).toEqual([]);
  });
});

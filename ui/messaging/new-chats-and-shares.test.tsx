import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch } from '../core/api/fake-fetch.ts';
import { placeholderChat, type UserSummary } from './conversation-model.ts';
import { GroupOptionsSheet } from './group-options-sheet.tsx';
import { useMessageStore } from './message-store.ts';
import { filterChats, filterFriends, NewChatScreen, toFieldAction } from './new-chat-screen.tsx';
import { profileQuery, readAppleResults, ShareSheet } from './share-sheet.tsx';

const user = (username: string, displayName: string | null = null): UserSummary => ({ id: `id_${username}`, username, displayName, avatarUrl: null });
const friends = [user('ann_b', 'Ann Bright'), user('bo', null), user('cy', '  Cyan ')];

function renderNewChat() {
  return render(
    <MemoryRouter initialEntries={['/inbox/new']}>
      <Routes>
        <Route path="/inbox/new" element={<NewChatScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  useMessageStore.getState().reset();
});

describe('filtering', () => {
  it.each([
    ['case', 'ANN', ['ann_b']],
    ['display name', 'bright', ['ann_b']],
    ['username only', 'bo', ['bo']],
    ['spaces around the query', '  cy  ', ['cy']],
    ['empty', '   ', ['ann_b', 'bo', 'cy']],
  ])('friends by %s', (_name, query, expected) => {
    expect(filterFriends(friends, query).map((f) => f.username)).toEqual(expected);
  });

  it('conversations by name and subtitle', () => {
    const chats = [{ ...placeholderChat('a'), name: 'Ann Bright', subtitle: '@ann_b' }, { ...placeholderChat('b'), name: 'Crew', subtitle: '3 members' }];
    expect(filterChats(chats, 'ANN_').map((c) => c.id)).toEqual(['a']);
    expect(filterChats(chats, 'members').map((c) => c.id)).toEqual(['b']);
  });
});

describe('the To field', () => {
  it.each([
    ['an exact username', 'bo', 'direct', false, { kind: 'friend', username: 'bo' }],
    ['the shown name in another case', 'ann bright', 'direct', false, { kind: 'friend', username: 'ann_b' }],
    ['a shown name with spaces trimmed', 'CYAN', 'direct', false, { kind: 'friend', username: 'cy' }],
    ['a leading "@"', '@ann_b', 'direct', false, { kind: 'lookup', username: 'ann_b' }],
    ['someone unknown', 'zed', 'direct', false, { kind: 'lookup', username: 'zed' }],
    ['Group mode', 'bo', 'group', false, { kind: 'none' }],
    ['busy', 'bo', 'direct', true, { kind: 'none' }],
    ['an empty query', '  ', 'direct', false, { kind: 'none' }],
  ] as const)('%s', (_name, query, mode, busy, expected) => {
    const action = toFieldAction(query, friends, mode, busy);
    expect(action.kind).toBe(expected.kind);
    if (action.kind === 'friend') expect(action.user.username).toBe((expected as { username: string }).username);
    if (action.kind === 'lookup') expect(action.username).toBe((expected as { username: string }).username);
  });

  it('an unknown name ends in its line, with the typed name sent as one path segment', async () => {
    const seen = installFakeFetch((r) => (r.url.includes('/me/friends') ? envelope({ friends: [] }) : r.url.includes('/inbox') ? envelope({ inbox: [] }) : failure(404, 'NOT_FOUND', 'User not found')));
    renderNewChat();
    const to = screen.getByRole('textbox', { name: 'To:' });
    expect(to).toHaveFocus();
    fireEvent.change(to, { target: { value: '@a/../b?' } });
    fireEvent.keyDown(to, { key: 'Enter' });
    expect(await screen.findByText('No user found for @a/../b?')).toBeInTheDocument();
    expect(seen.some((r) => r.url.endsWith('/users/a%2F..%2Fb%3F'))).toBe(true);
  });
});

describe('the friend list while typing', () => {
  it('keeps its rows: the first character typed removes the chats above it but draws no friend row anew', async () => {
    const summary = (username: string) => ({ id: `id_${username}`, username, display_name: null, avatar_url: null });
    installFakeFetch((r) => (r.url.includes('/me/friends') ? envelope({ friends: ['ann', 'anna', 'bo'].map(summary) }) : envelope({ inbox: [] })));
    renderNewChat();
    const annRow = await screen.findByRole('button', { name: /@ann$/ });
    fireEvent.change(screen.getByRole('textbox', { name: 'To:' }), { target: { value: 'an' } });
    expect(screen.queryByRole('button', { name: /@bo$/ })).toBeNull();
    expect(screen.getByRole('button', { name: /@ann$/ })).toBe(annRow);
  });
});

describe('share pickers', () => {
  it.each([
    ['one character', 'a', 'a'],
    ['two', 'ab', 'ab'],
    ['surrounding spaces', '  ab  ', 'ab'],
    ['"@" with capitals', '@NeoN', 'neon'],
  ])('profile query: %s', (_name, typed, expected) => {
    expect(profileQuery(typed)).toBe(expected);
  });

  it('reads catalogue results; no attributes fall back, a non-list gives none, artwork only over http(s)', () => {
    const answer = { data: { results: { songs: { data: [{ id: '1', attributes: { name: 'S', artistName: 'A', artwork: { url: 'https://x/{w}x{h}.jpg' } } }, { id: '2' }, { id: '3', attributes: { artwork: { url: 'javascript:alert(1)' } } }, 'junk'] } } } };
    expect(readAppleResults(answer, 'songs', 'Song')).toEqual([
      { id: '1', title: 'S', subtitle: 'A', artworkUrl: 'https://x/{w}x{h}.jpg' },
      { id: '2', title: 'Song', subtitle: null, artworkUrl: null },
      { id: '3', title: 'Song', subtitle: null, artworkUrl: null },
    ]);
    expect(readAppleResults({ data: { results: { songs: { data: {} } } } }, 'songs', 'Song')).toEqual([]);
  });

  it.each([
    ['Escape', (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: 'Escape' }), 1],
    ['Close', () => fireEvent.click(screen.getByRole('button', { name: 'Close' })), 1],
    ['a press on the backdrop', (dialog: HTMLElement) => { fireEvent.mouseDown(dialog.parentElement!); fireEvent.click(dialog.parentElement!); }, 1],
    ['a press that began inside', (dialog: HTMLElement) => { fireEvent.mouseDown(screen.getByText('Pick something to share in chat.')); fireEvent.click(dialog.parentElement!); }, 0],
  ])('the sheet closes on %s', (_name, act, closes) => {
    const onClose = vi.fn();
    render(<ShareSheet chat={placeholderChat('c1')} onClose={onClose} />);
    act(screen.getByRole('dialog', { name: 'Send' }));
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('Back returns to the menu from a picker', () => {
    render(<ShareSheet chat={placeholderChat('c1')} onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Artist' }));
    expect(screen.getByRole('dialog', { name: 'Share an Artist' })).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Search artists…' })).toHaveFocus();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('dialog', { name: 'Send' })).toBeInTheDocument();
  });
});

describe('group options', () => {
  it('declining the question sends nothing', () => {
    const seen = installFakeFetch(() => envelope({}));
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    render(<GroupOptionsSheet chat={{ ...placeholderChat('g1'), kind: 'group', name: 'Crew' }} onClose={() => {}} onLeft={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Leave chat' }));
    expect(window.confirm).toHaveBeenCalledWith("Leave this group? You won't get new messages from it.");
    expect(seen).toEqual([]);
  });
});

describe('inviting into a group', () => {
  const member = (id: string, username: string) => ({ id, username, display_name: null, avatar_url: null });
  const groupRecord = (members: ReturnType<typeof member>[]) => ({ id: 'g1', createdAt: '2026-03-03T15:00:00Z', conversationType: 'group', title: 'Crew', members });

  it('lists friends who are not members; an invited one gets its check mark, then leaves the list when the inbox says it joined', async () => {
    let joined = false;
    let addAnswer = () => envelope({ added: true });
    const seen = installFakeFetch((r) => {
      if (r.url.includes('/me/friends')) return envelope({ friends: [member('id_ann_b', 'ann_b'), member('id_bo', 'bo'), member('id_cy', 'cy')] });
      if (r.url.includes('/messages/group/g1/add')) return addAnswer();
      if (r.url.includes('/inbox')) return envelope({ inbox: [groupRecord([member('me', 'me'), member('id_ann_b', 'ann_b'), ...(joined ? [member('id_bo', 'bo')] : [])])] });
      return failure(404, 'NOT_FOUND', 'Not found');
    });
    useMessageStore.getState().configure('me');
    await useMessageStore.getState().refreshInbox();
    const chat = useMessageStore.getState().chats[0]!;
    render(<GroupOptionsSheet chat={chat} onClose={() => {}} onLeft={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Group options' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Invite people' }));
    expect(screen.getByRole('dialog', { name: 'Invite people' })).toBeInTheDocument();
    expect(screen.getByText('Loading friends…')).toBeInTheDocument();
    const inviteBo = await screen.findByRole('button', { name: 'Invite bo' });
    expect(screen.queryByRole('button', { name: 'Invite ann_b' })).toBeNull();

    // One at a time: a second invite while the first is on its way sends nothing.
    joined = true;
    fireEvent.click(inviteBo);
    fireEvent.click(screen.getByRole('button', { name: 'Invite cy' }));
    expect(await screen.findByRole('button', { name: 'Invited bo' })).toBeDisabled();
    expect(seen.filter((r) => r.url.includes('/add')).map((r) => r.body)).toEqual([{ userId: 'id_bo' }]);
    await waitFor(() => expect(screen.queryByRole('button', { name: /bo$/ })).toBeNull());
    expect(screen.getByRole('button', { name: 'Invite cy' })).toBeEnabled();
    expect(seen.filter((r) => r.url.includes('/me/friends'))).toHaveLength(2);

    // A refused invite shows the service's reason and keeps the row.
    addAnswer = () => failure(403, 'FORBIDDEN', 'cy does not accept group invites');
    fireEvent.click(screen.getByRole('button', { name: 'Invite cy' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('cy does not accept group invites');
    expect(screen.getByRole('button', { name: 'Invite cy' })).toBeEnabled();

    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('dialog', { name: 'Group options' })).toBeInTheDocument();
  });

  it('Escape still closes it after "Invite people", whose row goes away with focus on it', async () => {
    installFakeFetch((r) => (r.url.includes('/me/friends') ? envelope({ friends: [] }) : envelope({})));
    const onClose = vi.fn();
    render(<GroupOptionsSheet chat={{ ...placeholderChat('g1'), kind: 'group', name: 'Crew' }} onClose={onClose} onLeft={() => {}} />);
    const invite = screen.getByRole('button', { name: 'Invite people' });
    invite.focus();
    fireEvent.click(invite);
    expect(await screen.findByText('No friends left to invite.')).toBeInTheDocument();
    expect(document.body).toHaveFocus();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('with every friend a member says so; a failed friends load says so', async () => {
    let friendsAnswer = () => envelope({ friends: [member('id_ann_b', 'ann_b')] });
    installFakeFetch((r) => (r.url.includes('/me/friends') ? friendsAnswer() : envelope({})));
    const chat = { ...placeholderChat('g1'), kind: 'group' as const, name: 'Crew', members: [user('ann_b')] };
    const { unmount } = render(<GroupOptionsSheet chat={chat} onClose={() => {}} onLeft={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Invite people' }));
    expect(await screen.findByText('No friends left to invite.')).toBeInTheDocument();
    unmount();
    friendsAnswer = () => failure(500, 'INTERNAL', 'boom');
    render(<GroupOptionsSheet chat={chat} onClose={() => {}} onLeft={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Invite people' }));
    expect(await screen.findByRole('alert')).toHaveTextContent("Couldn't load friends");
  });
});

describe('sending once', () => {
  it('a double-click on a song result shares it once and closes the sheet once', async () => {
    const seen = installFakeFetch((r) => {
      if (r.url.includes('/music/apple/search')) return envelope({ data: { results: { songs: { data: [{ id: 'a1', attributes: { name: 'Night Drive', artistName: 'Neon' } }] } } } });
      if (r.url.includes('/music/apple/songs/a1')) return envelope({ track: { id: 't1' } });
      if (r.url.includes('/messages/create')) {
        const body = r.body as { clientId: string };
        return envelope({ message: { id: 'm1', conversationId: 'c1', senderId: 'me', kind: 'track_share', createdAt: '2026-03-03T15:00:00Z', clientId: body.clientId } });
      }
      return envelope({ inbox: [] });
    });
    useMessageStore.getState().configure('me');
    const onClose = vi.fn();
    render(<ShareSheet chat={placeholderChat('c1')} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Song' }));
    await userEvent.type(screen.getByRole('textbox', { name: 'Search songs…' }), 'night');
    const row = await screen.findByRole('button', { name: /Night Drive/ });
    await userEvent.dblClick(row);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(seen.filter((r) => r.url.includes('/music/apple/songs/'))).toHaveLength(1);
    expect(seen.filter((r) => r.url.includes('/messages/create'))).toHaveLength(1);
    expect(seen.filter((r) => r.url.includes('/music/apple/search')).map((r) => new URL(r.url, 'http://x').searchParams.get('q'))).toEqual(['night']);
  });
});

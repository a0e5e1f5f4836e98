import { memo, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { Icon } from '../core/kit/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { paths } from '../core/meta/paths.ts';
import type { Chat, UserSummary } from './conversation-model.ts';
import { createGroup, ensureDm, fetchFriends, lookupUser } from './message-api.ts';
import { useMessageStore } from './message-store.ts';
import { ChatAvatar } from './message-row.tsx';
import styles from './new-chat.module.css';

export type ComposeMode = 'direct' | 'group';

/** The service's limit for a group name. */
export const GROUP_NAME_MAX = 60;

const norm = (text: string) => text.trim().toLowerCase();

export function filterFriends(friends: readonly UserSummary[], query: string): UserSummary[] {
  const q = norm(query);
  if (!q) return [...friends];
  return friends.filter((f) => f.username.toLowerCase().includes(q) || (f.displayName ?? '').toLowerCase().includes(q));
}

export function filterChats(chats: readonly Chat[], query: string): Chat[] {
  const q = norm(query);
  if (!q) return [...chats];
  return chats.filter((c) => c.name.toLowerCase().includes(q) || c.subtitle.toLowerCase().includes(q));
}

export type ToFieldAction = { kind: 'none' } | { kind: 'friend'; user: UserSummary } | { kind: 'lookup'; username: string };

/** What Enter in the To field does: open a chat with a friend it names, else look the name up. */
export function toFieldAction(query: string, friends: readonly UserSummary[], mode: ComposeMode, busy: boolean): ToFieldAction {
  const q = norm(query);
  if (mode === 'group' || !q || busy) return { kind: 'none' };
  const friend = friends.find((f) => f.username.toLowerCase() === q || ((f.displayName ?? '').trim() || f.username).toLowerCase() === q);
  if (friend) return { kind: 'friend', user: friend };
  return { kind: 'lookup', username: query.trim().replace(/^@/, '') };
}

/** Memoised with a stable `onPick`: typing in the To field redraws only the rows that come or go. */
const FriendRow = memo(function FriendRow({ friend, selectable, selected, onPick }: { friend: UserSummary; selectable: boolean; selected: boolean; onPick: (friend: UserSummary) => void }) {
  const name = (friend.displayName ?? '').trim() || friend.username;
  return (
    <li>
      <button type="button" className={styles.row} onClick={() => onPick(friend)} aria-pressed={selectable ? selected : undefined}>
        <ChatAvatar name={name} url={friend.avatarUrl} size={44} />
        <span className={styles.rowText}>
          <span className={styles.rowName} dir="auto">
            {name}
          </span>
          <span className={styles.rowSub}>@{friend.username}</span>
        </span>
        {selectable ? <span className={`${styles.check} ${selected ? styles.checked : ''}`}>{selected ? <Icon name="check" size={16} /> : null}</span> : null}
      </button>
    </li>
  );
});

/** Starting a direct chat or a group from the messages page. */
export function NewChatScreen() {
  const navigate = useNavigate();
  const chats = useMessageStore((state) => state.chats);
  const inboxLoading = useMessageStore((state) => state.isLoadingInbox);
  const [mode, setMode] = useState<ComposeMode>('direct');
  const [query, setQuery] = useState('');
  const [groupName, setGroupName] = useState('');
  const [selected, setSelected] = useState<UserSummary[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [friends, setFriends] = useState<UserSummary[] | null>(null);
  const [friendsError, setFriendsError] = useState<string | null>(null);
  const open = useRef(true);
  const busyRef = useRef(false);

  useEffect(() => {
    open.current = true;
    fetchFriends().then(
      (list) => open.current && setFriends(list),
      () => open.current && setFriendsError("Couldn't load friends"),
    );
    if (useMessageStore.getState().chats.length === 0) void useMessageStore.getState().refreshInbox();
    return () => {
      open.current = false;
    };
  }, []);

  const run = async (work: () => Promise<string>, fallback: string) => {
    busyRef.current = true;
    setBusy(true);
    try {
      const id = await work();
      await useMessageStore.getState().refreshInbox();
      // A start that finishes after the screen closed does not pull the user into a chat.
      if (open.current) navigate(paths.conversation(id));
    } catch (e) {
      if (open.current) setError(errorText(e, fallback));
    } finally {
      busyRef.current = false;
      if (open.current) setBusy(false);
    }
  };

  const startChat = (user: UserSummary) => {
    if (busyRef.current) return;
    void run(() => ensureDm(user.id), "Couldn't start a conversation");
  };

  const submitTo = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const action = toFieldAction(query, friends ?? [], mode, busyRef.current);
    if (action.kind === 'friend') startChat(action.user);
    if (action.kind !== 'lookup') return;
    busyRef.current = true;
    setBusy(true);
    lookupUser(action.username).then(
      (user) => {
        busyRef.current = false;
        if (open.current) startChat(user);
      },
      () => {
        busyRef.current = false;
        if (!open.current) return;
        setBusy(false);
        setError(`No user found for @${action.username}`);
      },
    );
  };

  const toggle = (friend: UserSummary) =>
    setSelected((list) => (list.some((f) => f.id === friend.id) ? list.filter((f) => f.id !== friend.id) : [...list, friend]));

  const makeGroup = () => {
    if (busyRef.current || selected.length === 0) return;
    void run(() => createGroup(selected.map((f) => f.id), groupName), "Couldn't create group");
  };

  const switchMode = (next: ComposeMode) => {
    setMode(next);
    setError(null);
    if (next === 'direct') setSelected([]);
  };

  const pick = useRef((_friend: UserSummary) => {});
  pick.current = (friend) => (mode === 'group' ? toggle(friend) : startChat(friend));
  const [pickFriend] = useState(() => (friend: UserSummary) => pick.current(friend));

  const shownFriends = filterFriends(friends ?? [], query);
  const selectedIds = new Set(selected.map((f) => f.id));
  const friendList = (
    <>
      <h3 className={styles.section}>Friends</h3>
      {friends === null && !friendsError ? (
        <p className={styles.status}>Loading friends…</p>
      ) : friendsError ? (
        <p className={`${styles.status} ${styles.error}`}>{friendsError}</p>
      ) : shownFriends.length === 0 ? (
        <p className={styles.status}>No friends found</p>
      ) : (
        <ul className={styles.list} aria-label="Friends">
          {shownFriends.map((friend) => (
            <FriendRow
              key={friend.id}
              friend={friend}
              selectable={mode === 'group'}
              selected={selectedIds.has(friend.id)}
              onPick={pickFriend}
            />
          ))}
        </ul>
      )}
    </>
  );

  const shownChats = filterChats(chats, query);
  return (
    <section className={styles.screen} aria-labelledby="new-chat-title">
      <header className={styles.header}>
        <button type="button" className={styles.back} aria-label="Back to messages" onClick={() => navigate(paths.inbox)}>
          <Icon name="arrow-left" size={22} />
        </button>
        <div>
          <h2 id="new-chat-title" className={styles.title}>
            {mode === 'group' ? 'New Group' : 'New Message'}
          </h2>
          <p className={styles.sub}>{mode === 'group' ? 'Pick friends to add' : 'Pick a friend to chat with'}</p>
        </div>
      </header>
      <div className={styles.switch} role="group" aria-label="Compose type">
        <button type="button" aria-pressed={mode === 'direct'} className={styles.switchButton} onClick={() => switchMode('direct')}>
          Direct
        </button>
        <button type="button" aria-pressed={mode === 'group'} className={styles.switchButton} onClick={() => switchMode('group')}>
          Group
        </button>
      </div>
      {mode === 'group' ? (
        <input
          className={styles.field}
          placeholder="Group name (optional)"
          aria-label="Group name (optional)"
          value={groupName}
          maxLength={GROUP_NAME_MAX}
          onChange={(e) => setGroupName(e.target.value)}
        />
      ) : null}
      <label className={styles.to}>
        <span>To:</span>
        <input
          className={styles.toInput}
          placeholder="Search friends"
          aria-label="To:"
          autoFocus
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setError(null);
          }}
          onKeyDown={submitTo}
        />
      </label>
      {selected.length > 0 ? (
        <div className={styles.selection}>
          <span>{selected.length} selected</span>
          <button type="button" className={styles.create} disabled={busy} onClick={makeGroup}>
            {busy ? 'Creating…' : 'Create group'}
          </button>
        </div>
      ) : null}
      {busy && mode === 'direct' ? <p className={styles.status}>Opening chat…</p> : null}
      {error ? (
        <p className={`${styles.status} ${styles.error}`} role="alert">
          {error}
        </p>
      ) : null}
      <div className={styles.body}>
        {/* The friend list keeps its place in the tree, so the first character typed does not draw it anew. */}
        {mode === 'group' || norm(query) ? null : chats.length === 0 ? (
          <p className={styles.status}>{inboxLoading ? 'Loading conversations…' : 'No conversations yet'}</p>
        ) : (
          <>
            <h3 className={styles.section}>Messages</h3>
            <ul className={styles.list} aria-label="Messages">
              {shownChats.map((chat) => (
                <li key={chat.id}>
                  <button type="button" className={styles.row} onClick={() => navigate(paths.conversation(chat.id))}>
                    <ChatAvatar name={chat.name} url={chat.avatarUrl} size={44} />
                    <span className={styles.rowText}>
                      <span className={styles.rowName} dir="auto">
                        {chat.time ? `${chat.name} · ${chat.time}` : chat.name}
                      </span>
                      <span className={styles.rowSub} dir="auto">
                        {chat.lastMessage}
                      </span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {friendList}
      </div>
    </section>
  );
}

import { useEffect, useRef, useState } from 'react';
import { Icon, Sheet, SheetPersonRow, SheetRow } from '../core/kit/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { safeImageUrl } from '../core/meta/index.ts';
import { type Chat, type UserSummary } from './conversation-model.ts';
import { addGroupMember, fetchFriends, leaveGroup } from './message-api.ts';
import { useMessageStore } from './message-store.ts';
import styles from './share-sheet.module.css';

export const LEAVE_QUESTION = "Leave this group? You won't get new messages from it.";

function InvitePanel({ chat }: { chat: Chat }) {
  const [candidates, setCandidates] = useState<UserSummary[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [invited, setInvited] = useState<Set<string>>(() => new Set());
  const [inviting, setInviting] = useState<string | null>(null);
  const open = useRef(true);
  const memberKey = chat.members.map((m) => m.id).join(',');

  // Friends who are not members, again whenever the member list changes.
  useEffect(() => {
    open.current = true;
    const members = new Set(memberKey.split(','));
    fetchFriends().then(
      (friends) => {
        if (open.current) setCandidates(friends.filter((f) => !members.has(f.id)));
      },
      () => {
        if (open.current) setError("Couldn't load friends");
      },
    );
    return () => {
      open.current = false;
    };
  }, [memberKey]);

  const invite = async (friend: UserSummary) => {
    if (inviting !== null) return;
    setInviting(friend.id);
    setError(null);
    try {
      await addGroupMember(chat.id, friend.id);
      if (!open.current) return;
      setInvited((ids) => new Set(ids).add(friend.id));
      void useMessageStore.getState().refreshInbox();
    } catch (e) {
      if (open.current) setError(errorText(e, "Couldn't invite"));
    } finally {
      if (open.current) setInviting(null);
    }
  };

  return (
    <>
      {candidates === null && !error ? <p className={styles.hint}>Loading friends…</p> : null}
      {error ? (
        <p className={styles.hint} role="alert">
          {error}
        </p>
      ) : null}
      {candidates !== null && candidates.length === 0 ? <p className={styles.hint}>No friends left to invite.</p> : null}
      {candidates?.map((friend) => {
        const done = invited.has(friend.id);
        return (
          <SheetPersonRow
            key={friend.id}
            avatarUrl={safeImageUrl(friend.avatarUrl)}
            name={friend.displayName || friend.username}
            handle={`@${friend.username}`}
            trailing={
              <button
                type="button"
                className={styles.invite}
                disabled={done || inviting === friend.id}
                aria-label={done ? `Invited ${friend.username}` : `Invite ${friend.username}`}
                onClick={() => void invite(friend)}
              >
                {done ? <Icon name="check" size={18} /> : 'Invite'}
              </button>
            }
          />
        );
      })}
    </>
  );
}

/** Inviting friends into a group, or leaving it. Reports "left" once the group is gone. */
export function GroupOptionsSheet({ chat: opened, onClose, onLeft }: { chat: Chat; onClose: () => void; onLeft: () => void }) {
  // The Chat as the inbox holds it now: an invite changes its member list.
  const chat = useMessageStore((state) => state.chats.find((c) => c.id === opened.id)) ?? opened;
  const [inviting, setInviting] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const leave = async () => {
    if (leaving) return;
    if (!window.confirm(LEAVE_QUESTION)) return;
    setLeaving(true);
    setError(null);
    try {
      await leaveGroup(chat.id);
      useMessageStore.getState().removeChat(chat.id);
      onLeft();
    } catch (e) {
      setError(errorText(e, "Couldn't leave group"));
      setLeaving(false);
    }
  };

  return (
    <Sheet title={inviting ? 'Invite people' : 'Group options'} subtitle={chat.name} onClose={onClose} onBack={inviting ? () => setInviting(false) : undefined} closeButton>
      {inviting ? (
        <InvitePanel chat={chat} />
      ) : (
        <>
          <SheetRow icon="user-plus" title="Invite people" onClick={() => setInviting(true)} />
          <SheetRow icon="logout" title={leaving ? 'Leaving…' : 'Leave chat'} danger disabled={leaving} onClick={() => void leave()} />
          {error ? (
            <p className={styles.hint} role="alert">
              {error}
            </p>
          ) : null}
        </>
      )}
    </Sheet>
  );
}

import { useEffect, useRef, useState } from 'react';
import { REPORT_MAX_LENGTH, sendPostReport } from '../core/errors/index.ts';
import { Sheet, SheetPersonRow, SheetRow } from '../core/kit/sheet.tsx';
import { errorText } from '../core/lib/store-data.ts';
import { useOneRun } from '../core/lib/use-one-run.ts';
import { postLink } from '../core/meta/links.ts';
import { shareOrCopy } from '../core/meta/share.ts';
import { useSession } from '../core/session/session.tsx';
import { deletePost, loadPostPeople, recordPostShare, type PeopleKind, type PostPerson } from './post-calls.ts';
import { postCache } from './post-cache.ts';
import { profileHref, type FeedItem } from './post-model.ts';
import styles from './post-sheets.module.css';

/** How long "Link copied" shows under "Share". */
export const POST_LINK_HINT_MS = 1600;
export const CREATE_NOTICE = 'Please use the iOS app to create posts. This will be added to the web app in a future update.';

export interface PostOptionsSheetProps {
  item: FeedItem;
  onClose: () => void;
  onDeleted: (postId: string) => void;
}

/** Delete (own posts), share and report (others' posts). */
export function PostOptionsSheet({ item, onClose, onDeleted }: PostOptionsSheetProps) {
  const viewerId = useSession().user?.id ?? null;
  const { post } = item;
  const owns = viewerId !== null && viewerId === post.owner_id;
  const username = post.owner?.username ?? 'user';
  const [reportMode, setReportMode] = useState(false);
  const [reason, setReason] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [hint, setHint] = useState<string | null>(null);
  const { running: busy, run, mounted } = useOneRun();
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    },
    [],
  );

  const remove = () => {
    if (busy || !window.confirm('Delete this post?')) return;
    void run(async () => {
      setError(null);
      try {
        await deletePost(post.id);
        // The post is gone: "/p/<id>" must not show it alive from the cache.
        postCache.remove(post.id);
        onDeleted(post.id);
        onClose();
      } catch (failure) {
        if (mounted()) setError(errorText(failure, 'Couldnt delete post'));
      }
    });
  };

  const share = async () => {
    recordPostShare(post.id).catch(() => {});
    if ((await shareOrCopy(`Post by @${username}`, postLink(post.id))) !== 'copied' || !mounted()) return;
    setHint('Link copied');
    if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    hintTimer.current = setTimeout(() => setHint(null), POST_LINK_HINT_MS);
  };

  const submitReport = () =>
    run(async () => {
      const text = reason.trim();
      if (!text) return;
      setError(null);
      try {
        await sendPostReport(post.id, post.owner_id, text);
        onClose();
      } catch (failure) {
        if (mounted()) setError(errorText(failure, 'Couldnt submit report'));
      }
    });

  return (
    <Sheet title="Post options" subtitle={`@${username}`} onClose={onClose}>
      {reportMode ? (
        <div className={styles.report}>
          <p className={styles.text}>Describe whats wrong with this post...</p>
          <textarea
            className={styles.reason}
            aria-label="Reason"
            placeholder="Reason"
            maxLength={REPORT_MAX_LENGTH}
            value={reason}
            autoFocus
            onChange={(event) => setReason(event.target.value)}
          />
          {error ? (
            <p className={styles.error} role="alert">
              {error}
            </p>
          ) : null}
          <div className={styles.buttons}>
            <button type="button" className="btn btn-ghost" disabled={busy} onClick={() => setReportMode(false)}>
              Back
            </button>
            <button type="button" className="btn btn-primary" disabled={busy || reason.trim() === ''} onClick={() => void submitReport()}>
              Submit Report
            </button>
          </div>
        </div>
      ) : (
        <>
          {owns ? <SheetRow icon="trash" title="Delete post" danger disabled={busy} onClick={() => void remove()} /> : null}
          <SheetRow icon="share-2" title="Share" sub={hint ?? undefined} onClick={() => void share()} />
          {!owns ? (
            <SheetRow
              icon="flag"
              title="Report"
              onClick={() => {
                setError(null);
                setReportMode(true);
              }}
            />
          ) : null}
          {error ? (
            <p className={styles.error} role="alert">
              {error}
            </p>
          ) : null}
        </>
      )}
    </Sheet>
  );
}

export interface PeopleSheetProps {
  postId: string;
  kind: PeopleKind;
  onClose: () => void;
}

/** The first page of a post's likers or reposters. */
export function PeopleSheet({ postId, kind, onClose }: PeopleSheetProps) {
  const [users, setUsers] = useState<PostPerson[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setError(null);
    loadPostPeople(postId, kind)
      .then((page) => {
        if (!current) return;
        setUsers(page.users);
      })
      .catch((failure: unknown) => {
        if (current) setError(errorText(failure, failure instanceof Error && failure.message.startsWith('Couldnt') ? failure.message : 'Couldnt load list'));
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [postId, kind]);

  return (
    <Sheet title={kind === 'likes' ? 'Likes' : 'Reposts'} onClose={onClose}>
      {loading ? <p className={styles.note}>Loading…</p> : null}
      {!loading && error ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
      {!loading && !error && users.length === 0 ? <p className={styles.note}>Nobody here yet.</p> : null}
      {!loading && !error
        ? users.map((user) => (
            <SheetPersonRow
              key={user.id}
              avatarUrl={user.avatar_url}
              name={user.display_name || user.username || 'User'}
              handle={`@${user.username ?? 'user'}`}
              to={profileHref(user.username ?? 'user')}
              onClick={onClose}
            />
          ))
        : null}
    </Sheet>
  );
}

export function CreateNoticeSheet({ onClose }: { onClose: () => void }) {
  return (
    <Sheet title="Create" onClose={onClose}>
      <p className={styles.text}>{CREATE_NOTICE}</p>
    </Sheet>
  );
}

/** The sheets a page opens over its posts. */
export interface FeedSheetsState {
  options: FeedItem | null;
  people: { postId: string; kind: PeopleKind } | null;
  createOpen: boolean;
}

export interface FeedSheetsProps extends FeedSheetsState {
  closeOptions: () => void;
  closePeople: () => void;
  closeCreate: () => void;
  /** The options sheet deleted its post. */
  onDeleted: (postId: string) => void;
}

/** The post options sheet, the likers and reposters list and the create notice, over the feed. */
export function FeedSheets({ options, people, createOpen, closeOptions, closePeople, closeCreate, onDeleted }: FeedSheetsProps) {
  return (
    <>
      {options ? <PostOptionsSheet key={options.post.id} item={options} onClose={closeOptions} onDeleted={onDeleted} /> : null}
      {people ? <PeopleSheet postId={people.postId} kind={people.kind} onClose={closePeople} /> : null}
      {createOpen ? <CreateNoticeSheet onClose={closeCreate} /> : null}
    </>
  );
}

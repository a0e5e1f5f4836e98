import { memo, useEffect, useState, type KeyboardEvent } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { REPORT_MAX_LENGTH } from '../core/errors/index.ts';
import { Avatar } from '../core/kit/avatar.tsx';
import { ContextMenu, type ContextMenuEntry } from '../core/kit/context-menu.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { Sheet } from '../core/kit/sheet.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { useSession } from '../core/session/session.tsx';
import { usePlayerState } from '../player/index.ts';
import { commentAge, commentText, displayName, initialOf, trackComments, visibleTopLevel, type CommentRecord } from './comment-model.ts';
import { filledText, isRecord } from '../core/lib/fields.ts';
import { COMMENT_MAX_LENGTH, useCommentThread, type CommentActions, type CommentThread } from './comment-thread.ts';
import styles from './track-comments.module.css';

export interface CommentRowProps {
  comment: CommentRecord;
  mode?: 'full' | 'compact';
  viewerOwnsTrack?: boolean;
  onLike?: () => void;
  onReply?: () => void;
  onViewReplies?: () => void;
  onPin?: () => void;
  onHide?: () => void;
  onDelete?: () => void;
  onReport?: () => void;
}

/** The options of a comment, in order, by the viewer's role. */
export function commentMenuEntries(
  comment: CommentRecord,
  viewerOwnsTrack: boolean,
  actions: Pick<CommentRowProps, 'onPin' | 'onHide' | 'onDelete' | 'onReport'>,
): ContextMenuEntry[] {
  const entries: ContextMenuEntry[] = [];
  const wrote = comment.viewer.is_owner;
  if (viewerOwnsTrack) {
    entries.push({ label: comment.is_pinned ? 'Unpin comment' : 'Pin comment', onSelect: () => actions.onPin?.() });
    entries.push({ label: comment.is_hidden ? 'Unhide comment' : 'Hide comment', danger: true, onSelect: () => actions.onHide?.() });
  }
  if (viewerOwnsTrack || wrote) entries.push({ label: 'Delete comment', danger: true, onSelect: () => actions.onDelete?.() });
  if (!wrote && actions.onReport) entries.push({ label: 'Report comment', danger: true, onSelect: () => actions.onReport?.() });
  return entries;
}

export function CommentRow({ comment, mode = 'full', viewerOwnsTrack = false, onLike, onReply, onViewReplies, onPin, onHide, onDelete, onReport }: CommentRowProps) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const full = mode === 'full';
  const username = comment.owner.username;
  const liked = comment.viewer.is_liked;
  const entries = full ? commentMenuEntries(comment, viewerOwnsTrack, { onPin, onHide, onDelete, onReport }) : [];
  const likeLabel = comment.like_count > 0 ? String(comment.like_count) : full ? 'Like' : '';
  const replyLabel = comment.reply_count > 0 ? `${comment.reply_count} ${comment.reply_count === 1 ? 'reply' : 'replies'}` : 'Reply';

  let body;
  if (comment.kind === 'gif' && comment.gif_url) {
    body = <img className={styles.gif} src={comment.gif_url} alt="GIF" />;
  } else if (comment.kind === 'track' && comment.track) {
    const art = sizedArtworkUrl(comment.track.artwork_url, 120);
    body = (
      <div className={styles.trackCard}>
        {art ? <img src={art} alt="" /> : <Icon name="music" size={20} />}
        <span>
          <strong>{comment.track.title || 'Track'}</strong>
          <span>{comment.track.artist_name || 'Unknown artist'}</span>
        </span>
      </div>
    );
  } else {
    body = (
      <p className={styles.text}>
        {comment.reply_to_username ? `@${comment.reply_to_username} ` : ''}
        {commentText(comment)}
      </p>
    );
  }

  return (
    <article className={styles.row} data-mode={mode} data-hidden={comment.is_hidden || undefined} aria-label={`Comment by ${displayName(comment)}`}>
      <Avatar className={styles.avatar} url={comment.owner.avatar_url} fallback={initialOf(username)} />
      <div className={styles.body}>
        <div className={styles.meta}>
          <span className={styles.name}>{displayName(comment)}</span>
          {username ? <span className={styles.handle}>@{username}</span> : null}
          {comment.is_pinned ? <Icon name="pin-filled" size={14} aria-label="Pinned" className={styles.pin} /> : null}
          <span className={styles.age}>{commentAge(comment.created_at)}</span>
          {entries.length > 0 ? (
            <button
              type="button"
              className={styles.options}
              aria-label="Comment options"
              aria-haspopup="menu"
              aria-expanded={menu !== null}
              onClick={(event) => {
                const box = event.currentTarget.getBoundingClientRect();
                setMenu((open) => (open ? null : { x: box.right - 180, y: box.bottom + 4 }));
              }}
            >
              <Icon name="dots" size={18} />
            </button>
          ) : null}
        </div>
        {body}
        <div className={styles.actions}>
          {full && onLike ? (
            <button type="button" className={styles.action} data-on={liked || undefined} aria-label={liked ? `Unlike, ${likeLabel}` : `Like, ${likeLabel}`} onClick={onLike}>
              <Icon name={liked ? 'heart-filled' : 'heart'} size={16} />
              {likeLabel}
            </button>
          ) : (
            <span className={styles.action}>
              <Icon name={liked ? 'heart-filled' : 'heart'} size={16} />
              {likeLabel}
            </span>
          )}
          {full && onReply ? (
            <button type="button" className={styles.action} onClick={onReply}>
              {replyLabel}
            </button>
          ) : (
            <span className={styles.action}>{replyLabel}</span>
          )}
          {full && onViewReplies && comment.reply_count > 0 ? (
            <button type="button" className={styles.action} onClick={onViewReplies}>
              View replies
            </button>
          ) : null}
        </div>
        {comment.is_hidden && viewerOwnsTrack ? <p className={styles.hiddenNote}>Hidden from listeners</p> : null}
      </div>
      {menu ? <ContextMenu x={menu.x} y={menu.y} label="Comment options" items={entries} onClose={() => setMenu(null)} /> : null}
    </article>
  );
}

/** A full row of a thread; it redraws only when its comment or the viewer's role changes. */
const ThreadRow = memo(function ThreadRow({
  comment,
  owns,
  actions,
  inThread,
}: {
  comment: CommentRecord;
  owns: boolean;
  actions: CommentActions;
  /** Drawn inside the open thread (the top comment or a reply), where "View replies" does not show. */
  inThread: 'top' | 'reply' | null;
}) {
  return (
    <CommentRow
      comment={comment}
      viewerOwnsTrack={owns}
      onLike={() => actions.like(comment)}
      onReply={() => actions.reply(comment)}
      onViewReplies={inThread ? undefined : () => actions.viewReplies(comment)}
      onPin={() => actions.pin(comment)}
      onHide={() => actions.hide(comment)}
      onDelete={() => actions.remove(comment, inThread !== null)}
      onReport={() => actions.report(comment)}
    />
  );
});

function ThreadRows({ t, owns }: { t: CommentThread; owns: boolean }) {
  if (t.thread) {
    const top = t.thread;
    return (
      <>
        <ThreadRow comment={top} owns={owns} actions={t.actions} inThread="top" />
        <div className={styles.replies}>
          {t.repliesLoading && t.replies.length === 0 ? <p className={styles.note}>Loading replies…</p> : null}
          {t.replies.map((reply) => (
            <ThreadRow key={reply.id} comment={reply} owns={owns} actions={t.actions} inThread="reply" />
          ))}
          {t.repliesHasMore ? (
            <button type="button" className={`btn btn-ghost ${styles.more}`} disabled={t.repliesLoading} onClick={t.loadMoreReplies}>
              {t.repliesLoading ? 'Loading…' : 'Load more replies'}
            </button>
          ) : null}
        </div>
      </>
    );
  }
  return (
    <>
      {t.visible.map((comment) => (
        <ThreadRow key={comment.id} comment={comment} owns={owns} actions={t.actions} inThread={null} />
      ))}
      {t.hasMore ? (
        <button type="button" className={`btn btn-ghost ${styles.more}`} disabled={t.loadingMore} onClick={t.loadMore}>
          {t.loadingMore ? 'Loading…' : 'Load more'}
        </button>
      ) : null}
    </>
  );
}

function Composer({ t }: { t: CommentThread }) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      t.post();
    }
  };
  return (
    <div className={styles.composer}>
      {t.actionError ? (
        <p className={styles.actionError} role="alert">
          {t.actionError}
        </p>
      ) : null}
      {t.replyTarget ? (
        <div className={styles.banner}>
          <span>Replying to @{t.replyTarget.owner.username ?? 'user'}</span>
          <button type="button" className={styles.cancel} onClick={() => t.setReplyTarget(null)}>
            Cancel
          </button>
        </div>
      ) : null}
      <div className={styles.composerRow}>
        <input
          className={styles.input}
          type="text"
          aria-label="Add a comment"
          placeholder="Add a comment..."
          maxLength={COMMENT_MAX_LENGTH}
          disabled={t.sending}
          value={t.input}
          onChange={(event) => t.setInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn btn-primary" disabled={!t.canPost} onClick={t.post}>
          {t.sending ? 'Sending…' : 'Send'}
        </button>
      </div>
    </div>
  );
}

function ReportDialog({ t }: { t: CommentThread }) {
  if (!t.reportTarget) return null;
  return (
    <Sheet
      title="Report comment"
      onClose={t.closeReport}
      footer={
        <div className={styles.dialogButtons}>
          <button type="button" className="btn btn-ghost" onClick={t.closeReport}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" disabled={t.reporting || t.reportReason.trim() === ''} onClick={t.submitReport}>
            {t.reporting ? 'Sending…' : 'Submit'}
          </button>
        </div>
      }
    >
      <p className={styles.dialogText}>Tell us whats wrong — this goes to moderation.</p>
      <textarea
        className={styles.reason}
        aria-label="Reason"
        placeholder="Reason"
        maxLength={REPORT_MAX_LENGTH}
        value={t.reportReason}
        autoFocus
        onChange={(event) => t.setReportReason(event.target.value)}
      />
    </Sheet>
  );
}

/** A velto track's thread: a post goes where it belongs and reloads only there. */
function useTrackThread(trackId: string, owns: boolean): CommentThread {
  return useCommentThread({ calls: trackComments, targetId: trackId, showHidden: owns, afterPost: 'where-it-went' });
}

function useOwns(ownerId: string | null | undefined): boolean {
  const viewerId = useSession().user?.id ?? null;
  return Boolean(viewerId && ownerId && viewerId === ownerId);
}

/** The comments of a velto track on its page. */
export function TrackCommentsSection({ trackId, ownerId }: { trackId: string; ownerId: string | null }) {
  const owns = useOwns(ownerId);
  const t = useTrackThread(trackId, owns);
  return (
    <section className={styles.section} aria-label="Comments">
      <div className={styles.sectionHead}>
        <h2 className={styles.sectionTitle}>{t.thread ? 'Replies' : 'Comments'}</h2>
        {t.thread ? (
          <button type="button" className={styles.back} onClick={t.closeThread}>
            Back to comments
          </button>
        ) : (
          <span className={styles.count}>{t.visible.length}</span>
        )}
      </div>
      {t.loading && !t.thread ? <p className={styles.note}>Loading comments…</p> : null}
      {!t.loading && t.error && !t.thread ? (
        <p className={styles.state} role="alert">
          <Icon name="alert-circle" size={20} />
          {t.error}
        </p>
      ) : null}
      {!t.loading && !t.error && !t.thread && t.visible.length === 0 ? (
        <p className={styles.state}>
          <Icon name="message-circle" size={20} />
          No comments yet. Start the conversation.
        </p>
      ) : null}
      {!t.loading && !t.error ? <ThreadRows t={t} owns={owns} /> : null}
      <Composer t={t} />
      <ReportDialog t={t} />
    </section>
  );
}

function stateText(state: unknown, key: string): string | null {
  return isRecord(state) ? filledText(state[key]) : null;
}

/** "/tracks/:trackId/comments": the whole thread of a track on a page of its own. */
export function TrackCommentsScreen() {
  const { trackId = '' } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const playing = usePlayerState((s) => s.currentTrack);
  const same = playing && playing.id === trackId ? playing : null;
  const trackName = stateText(location.state, 'trackName') ?? same?.name ?? 'Track';
  const artistName = stateText(location.state, 'artistName') ?? same?.artistName ?? null;
  const ownerId = stateText(location.state, 'ownerId') ?? same?.ownerId ?? null;
  const owns = useOwns(ownerId);
  const t = useTrackThread(trackId, owns);
  const inThread = t.thread !== null;

  return (
    <div className={styles.page}>
      <PageMeta title={`Comments · ${trackName} · Velto Music`} />
      <header className={styles.pageHead}>
        <button
          type="button"
          className={styles.iconButton}
          aria-label={inThread ? 'Back to comments' : 'Go back'}
          onClick={() => (inThread ? t.closeThread() : navigate(-1))}
        >
          <Icon name="arrow-left" size={20} />
        </button>
        <div className={styles.pageTitles}>
          <h1 className={styles.pageTitle}>{inThread ? 'Replies' : 'Comments'}</h1>
          <p className={styles.subtitle}>{inThread ? `Replying in ${trackName}` : artistName ? `${trackName} · ${artistName}` : trackName}</p>
        </div>
        {inThread ? null : <span className={styles.count}>{t.visible.length}</span>}
      </header>
      <div className={styles.pageBody}>
        {!inThread && t.loading ? <p className={styles.note}>Loading comments…</p> : null}
        {!inThread && !t.loading && t.error ? (
          <div className={styles.empty} role="alert">
            <Icon name="alert-circle" size={32} />
            <h2>Couldnt load comments</h2>
            <p>{t.error}</p>
          </div>
        ) : null}
        {!inThread && !t.loading && !t.error && t.visible.length === 0 ? (
          <div className={styles.empty}>
            <Icon name="message-circle" size={32} />
            <h2>No comments yet</h2>
            <p>Start the conversation around this track.</p>
          </div>
        ) : null}
        {!t.loading && !t.error ? <ThreadRows t={t} owns={owns} /> : null}
      </div>
      <Composer t={t} />
      <ReportDialog t={t} />
    </div>
  );
}

export interface TrackCommentsPreviewProps {
  trackId: string;
  trackName: string;
  artistName: string | null;
  ownerId: string | null;
}

export const PREVIEW_REQUEST = 8;
export const PREVIEW_ROWS = 3;

/** The first comments of the playing track, hidden ones left out for everybody. */
export function previewRows(comments: readonly CommentRecord[]): CommentRecord[] {
  return visibleTopLevel(comments, false).slice(0, PREVIEW_ROWS);
}

/** A short look at the playing track's comments, for the now-playing panel. */
export function TrackCommentsPreview({ trackId, trackName, artistName, ownerId }: TrackCommentsPreviewProps) {
  const navigate = useNavigate();
  const [shown, setShown] = useState<{ trackId: string; rows: CommentRecord[]; failed: boolean } | null>(null);

  useEffect(() => {
    let live = true;
    trackComments
      .list(trackId, PREVIEW_REQUEST)
      .then((page) => live && setShown({ trackId, rows: previewRows(page.comments), failed: false }))
      .catch(() => live && setShown({ trackId, rows: [], failed: true }));
    return () => {
      live = false;
    };
  }, [trackId]);

  const current = shown && shown.trackId === trackId ? shown : null;
  return (
    <section className={styles.preview} aria-label="Comments">
      <div className={styles.sectionHead}>
        <h2 className={styles.sectionTitle}>Comments</h2>
        <button type="button" className={styles.back} onClick={() => navigate(paths.trackComments(trackId), { state: { trackName, artistName, ownerId } })}>
          Show all
        </button>
      </div>
      {!current ? <p className={styles.note}>Loading comments…</p> : null}
      {current?.failed ? <p className={styles.note}>Couldnt load comments</p> : null}
      {current && !current.failed && current.rows.length === 0 ? <p className={styles.note}>No comments yet.</p> : null}
      {current?.rows.map((comment) => <CommentRow key={comment.id} comment={comment} mode="compact" />)}
    </section>
  );
}

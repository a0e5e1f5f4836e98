import type { FormEvent } from 'react';
import { Link } from 'react-router';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { useSession } from '../core/session/session.tsx';
import { initialOf, postComments, type CommentRecord } from './comment-model.ts';
import { useCommentThread, type CommentActions } from './comment-thread.ts';
import { profileHref } from './post-model.ts';
import styles from './post-comments-panel.module.css';

export interface PostCommentsPanelProps {
  postId: string;
  /** The post's comments subtitle. */
  subtitle: string;
  /** Without it the panel has no close button. */
  onClose?: () => void;
  onCommentCreated?: () => void;
}

function CommentRow({ comment, topLevel, actions }: { comment: CommentRecord; topLevel: boolean; actions: CommentActions }) {
  const username = comment.owner.username;
  const href = profileHref(username ?? 'user');
  const text = comment.text?.trim();
  const liked = comment.viewer.is_liked;
  return (
    <article className={styles.row} aria-label={`Comment by @${username ?? 'user'}`}>
      <Link to={href} className={styles.avatarLink} tabIndex={-1} aria-hidden="true">
        <Avatar className={styles.avatar} url={comment.owner.avatar_url} fallback={initialOf(username)} />
      </Link>
      <div className={styles.rowBody}>
        <p className={styles.meta}>
          <Link to={href} className={styles.name}>
            @{username ?? 'user'}
          </Link>
          {comment.is_pinned ? <span className={styles.pinned}> · pinned</span> : null}
        </p>
        {text ? <p className={styles.text}>{text}</p> : null}
        <div className={styles.rowActions}>
          <button type="button" className={styles.linkButton} onClick={() => actions.reply(comment)}>
            Reply
          </button>
          {topLevel && comment.reply_count > 0 ? (
            <button type="button" className={styles.linkButton} onClick={() => actions.viewReplies(comment)}>
              {comment.reply_count} {comment.reply_count === 1 ? 'reply' : 'replies'}
            </button>
          ) : null}
        </div>
      </div>
      <button type="button" className={styles.like} data-on={liked || undefined} aria-label={liked ? 'Unlike' : 'Like'} onClick={() => actions.like(comment)}>
        <Icon name={liked ? 'heart-filled' : 'heart'} size={18} />
        {comment.like_count > 0 ? <span className={styles.likeCount}>{comment.like_count}</span> : null}
      </button>
    </article>
  );
}

/** One post's comments: the first page, one thread's replies, likes and a composer. */
export function PostCommentsPanel({ postId, subtitle, onClose, onCommentCreated }: PostCommentsPanelProps) {
  const signedIn = Boolean(useSession().user?.id);
  // Post comments cannot be hidden: the panel shows every comment the service sends.
  const t = useCommentThread({ calls: postComments, targetId: postId, showHidden: true, signedIn, afterPost: 'refresh', onPosted: onCommentCreated });
  const { thread, replies, loading, error, replyTarget, actions } = t;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    t.post();
  };

  const shown = thread ? replies : t.visible;
  const busy = thread ? t.repliesLoading : loading;
  const showError = !thread && !loading && error;

  return (
    <section className={styles.panel} aria-label="Comments" onWheel={(event) => event.stopPropagation()}>
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 className={styles.title}>{thread ? 'Replies' : 'Comments'}</h2>
          <p className={styles.subtitle}>{thread ? 'Replying in thread' : subtitle}</p>
        </div>
        {onClose ? (
          <button type="button" className={styles.close} aria-label="Close comments" onClick={onClose}>
            <Icon name="x" size={20} />
          </button>
        ) : null}
      </header>
      <div className={styles.body}>
        {thread ? (
          <button type="button" className={styles.back} onClick={t.closeThread}>
            ← Back to comments
          </button>
        ) : null}
        {busy ? <p className={styles.note}>Loading…</p> : null}
        {showError ? (
          <p className={styles.note} role="alert">
            {error}
          </p>
        ) : null}
        {!busy && !showError && shown.length === 0 ? <p className={styles.note}>No comments yet. Say something.</p> : null}
        {shown.map((comment) => (
          <CommentRow key={comment.id} comment={comment} topLevel={!thread} actions={actions} />
        ))}
      </div>
      <form className={styles.composer} onSubmit={submit}>
        <input
          className={styles.input}
          type="text"
          value={t.input}
          aria-label={replyTarget ? `Reply to @${replyTarget.owner.username ?? 'user'}` : 'Add a comment'}
          placeholder={replyTarget ? `Reply to @${replyTarget.owner.username ?? 'user'}` : 'Add a comment…'}
          onChange={(event) => t.setInput(event.target.value)}
        />
        <button type="submit" className={`btn btn-primary ${styles.post}`} disabled={!t.canPost}>
          Post
        </button>
      </form>
    </section>
  );
}

import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { createLatest } from '../core/lib/latest.ts';
import { createOptimistic } from '../core/lib/optimistic.ts';
import { errorText } from '../core/lib/store-data.ts';
import { useSession } from '../core/session/session.tsx';
import { initialOf, postComments, postReplyPlacement, threadOrder, withCommentLike, type CommentRecord } from './comment-model.ts';
import { profileHref } from './post-model.ts';
import styles from './post-comments-panel.module.css';

export const POST_COMMENTS_PAGE = 20;
export const POST_REPLIES_PAGE = 30;

export interface PostCommentsPanelProps {
  postId: string;
  /** The post's comments subtitle. */
  subtitle: string;
  /** Without it the panel has no close button. */
  onClose?: () => void;
  onCommentCreated?: () => void;
}

function CommentRow({
  comment,
  topLevel,
  onReply,
  onOpenThread,
  onLike,
}: {
  comment: CommentRecord;
  topLevel: boolean;
  onReply: (comment: CommentRecord) => void;
  onOpenThread: (comment: CommentRecord) => void;
  onLike: (comment: CommentRecord) => void;
}) {
  const username = comment.owner?.username ?? null;
  const href = profileHref(username ?? 'user');
  const text = comment.content.text?.trim();
  const liked = comment.viewer.is_liked;
  return (
    <article className={styles.row} aria-label={`Comment by @${username ?? 'user'}`}>
      <Link to={href} className={styles.avatarLink} tabIndex={-1} aria-hidden="true">
        <Avatar className={styles.avatar} url={comment.owner?.avatar_url} fallback={initialOf(username)} />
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
          <button type="button" className={styles.linkButton} onClick={() => onReply(comment)}>
            Reply
          </button>
          {topLevel && comment.reply_count > 0 ? (
            <button type="button" className={styles.linkButton} onClick={() => onOpenThread(comment)}>
              {comment.reply_count} {comment.reply_count === 1 ? 'reply' : 'replies'}
            </button>
          ) : null}
        </div>
      </div>
      <button type="button" className={styles.like} data-on={liked || undefined} aria-label={liked ? 'Unlike' : 'Like'} onClick={() => onLike(comment)}>
        <Icon name={liked ? 'heart-filled' : 'heart'} size={18} />
        {comment.like_count > 0 ? <span className={styles.likeCount}>{comment.like_count}</span> : null}
      </button>
    </article>
  );
}

/** One post's comments: the first page, one thread's replies, likes and a composer. */
export function PostCommentsPanel({ postId, subtitle, onClose, onCommentCreated }: PostCommentsPanelProps) {
  const signedIn = Boolean(useSession().user?.id);
  const [comments, setComments] = useState<CommentRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [thread, setThread] = useState<CommentRecord | null>(null);
  const [replies, setReplies] = useState<CommentRecord[]>([]);
  const [repliesLoading, setRepliesLoading] = useState(false);
  const [replyTarget, setReplyTarget] = useState<CommentRecord | null>(null);
  const [input, setInput] = useState('');
  const [sending, setSending] = useState(false);
  const [latest] = useState(() => createLatest<string>());
  const [likes] = useState(() => createOptimistic<string, boolean>());
  const alive = useRef(true);
  const onCreated = useRef(onCommentCreated);
  useEffect(() => {
    onCreated.current = onCommentCreated;
  });

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      latest.clear();
    };
  }, [latest]);

  const loadComments = useCallback(async () => {
    const ticket = latest.begin('comments');
    try {
      const page = await postComments.list(postId, POST_COMMENTS_PAGE);
      if (!latest.isLatest('comments', ticket)) return;
      setComments(page.comments);
      setError(null);
    } catch (failure) {
      if (!latest.isLatest('comments', ticket)) return;
      setError(errorText(failure, 'Couldnt load comments'));
    } finally {
      if (latest.isLatest('comments', ticket)) setLoading(false);
    }
  }, [latest, postId]);

  const loadReplies = useCallback(
    async (top: CommentRecord) => {
      const ticket = latest.begin('replies');
      setRepliesLoading(true);
      try {
        const page = await postComments.replies(postId, top.id, POST_REPLIES_PAGE);
        if (latest.isLatest('replies', ticket)) setReplies(page.comments);
      } catch {
        if (latest.isLatest('replies', ticket)) setReplies([]);
      } finally {
        if (latest.isLatest('replies', ticket)) setRepliesLoading(false);
      }
    },
    [latest, postId],
  );

  useEffect(() => {
    setLoading(true);
    void loadComments();
  }, [loadComments]);

  const openThread = (comment: CommentRecord) => {
    setThread(comment);
    setReplies([]);
    void loadReplies(comment);
  };

  const closeThread = () => {
    latest.begin('replies');
    setThread(null);
    setReplies([]);
    setRepliesLoading(false);
  };

  const patch = (id: string, change: (comment: CommentRecord) => CommentRecord) => {
    const apply = (list: CommentRecord[]) => list.map((comment) => (comment.id === id ? change(comment) : comment));
    setComments(apply);
    setReplies(apply);
  };

  const like = (comment: CommentRecord) => {
    const from = comment.viewer.is_liked;
    void likes.change(comment.id, {
      from,
      to: !from,
      apply: (value) => {
        if (alive.current) patch(comment.id, (current) => withCommentLike(current, value));
      },
      send: () => postComments.like(comment.id, !from),
    });
  };

  const text = input.trim();
  const canPost = signedIn && !sending && text !== '';

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canPost) return;
    setSending(true);
    try {
      await postComments.create(postId, text, postReplyPlacement(replyTarget));
      if (!alive.current) return;
      setInput('');
      setReplyTarget(null);
      onCreated.current?.();
      void loadComments();
      if (thread) void loadReplies(thread);
    } catch {
      // The text stays in the field to try again.
    } finally {
      if (alive.current) setSending(false);
    }
  };

  const shown = thread ? replies : threadOrder(comments);
  const busy = thread ? repliesLoading : loading;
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
          <button type="button" className={styles.back} onClick={closeThread}>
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
          <CommentRow key={comment.id} comment={comment} topLevel={!thread} onReply={setReplyTarget} onOpenThread={openThread} onLike={like} />
        ))}
      </div>
      <form className={styles.composer} onSubmit={submit}>
        <input
          className={styles.input}
          type="text"
          value={input}
          aria-label={replyTarget ? `Reply to @${replyTarget.owner?.username ?? 'user'}` : 'Add a comment'}
          placeholder={replyTarget ? `Reply to @${replyTarget.owner?.username ?? 'user'}` : 'Add a comment…'}
          onChange={(event) => setInput(event.target.value)}
        />
        <button type="submit" className={`btn btn-primary ${styles.post}`} disabled={!canPost}>
          Post
        </button>
      </form>
    </section>
  );
}

/** The state and operations of one track's comment thread, shared by its page and its section. */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { sendCommentReport } from '../core/errors/index.ts';
import { createLatest } from '../core/lib/latest.ts';
import { errorText } from '../core/lib/store-data.ts';
import { threadOrder, trackComments, withCommentLike, type CommentRecord } from './comment-model.ts';

export const THREAD_PAGE = 20;
export const THREAD_REPLIES_PAGE = 30;
export const COMMENT_MAX_LENGTH = 1000;

export function visibleTopLevel(comments: readonly CommentRecord[], viewerOwnsTrack: boolean): CommentRecord[] {
  return threadOrder(comments).filter((comment) => viewerOwnsTrack || !comment.is_hidden);
}

/** Where a new comment goes: into the open thread, else the reply target's thread; names the target. */
export function trackPlacement(thread: CommentRecord | null, target: CommentRecord | null) {
  return { parentCommentId: thread?.id ?? target?.id ?? null, replyToCommentId: target?.id ?? null };
}

/** What a comment row can do, the same object for the thread's whole life so that rows redraw only when their comment changes. */
export interface CommentActions {
  like(comment: CommentRecord): void;
  reply(comment: CommentRecord): void;
  viewReplies(comment: CommentRecord): void;
  pin(comment: CommentRecord): void;
  hide(comment: CommentRecord): void;
  /** `asReply`: the row was drawn inside the open thread. */
  remove(comment: CommentRecord, asReply: boolean): void;
  report(comment: CommentRecord): void;
}

export function useTrackThread(trackId: string, viewerOwnsTrack: boolean) {
  const [comments, setComments] = useState<CommentRecord[]>([]);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [thread, setThread] = useState<CommentRecord | null>(null);
  const [replies, setReplies] = useState<CommentRecord[]>([]);
  const [repliesCursor, setRepliesCursor] = useState<string | null>(null);
  const [repliesHasMore, setRepliesHasMore] = useState(false);
  const [repliesLoading, setRepliesLoading] = useState(false);
  const [replyTarget, setReplyTarget] = useState<CommentRecord | null>(null);
  const [input, setInput] = useState('');
  const [sending, setSending] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [reportTarget, setReportTarget] = useState<CommentRecord | null>(null);
  const [reportReason, setReportReason] = useState('');
  const [reporting, setReporting] = useState(false);
  const [latest] = useState(() => createLatest<string>());
  const state = useRef({ trackId, nextCursor, repliesCursor, thread });
  state.current = { trackId, nextCursor, repliesCursor, thread };

  const loadTop = useCallback(
    async (fresh: boolean) => {
      const id = state.current.trackId;
      const key = `top:${id}`;
      const ticket = latest.begin(key);
      if (fresh) {
        setLoading(true);
        setError(null);
      } else setLoadingMore(true);
      try {
        const page = await trackComments.list(id, THREAD_PAGE, fresh ? null : state.current.nextCursor);
        if (!latest.isLatest(key, ticket)) return;
        setComments((held) => (fresh ? page.comments : [...held, ...page.comments]));
        setNextCursor(page.nextCursor);
        setHasMore(page.hasMore);
      } catch (failure) {
        if (!latest.isLatest(key, ticket)) return;
        if (fresh) {
          setError(errorText(failure, 'Couldnt load comments'));
          setComments([]);
        }
      } finally {
        if (latest.isLatest(key, ticket)) {
          setLoading(false);
          setLoadingMore(false);
        }
      }
    },
    [latest],
  );

  const loadReplies = useCallback(
    async (top: CommentRecord, fresh: boolean) => {
      const id = state.current.trackId;
      const key = `replies:${id}:${top.id}`;
      latest.begin('replies');
      const ticket = latest.begin(key);
      const current = () => latest.isLatest(key, ticket) && state.current.thread?.id === top.id;
      setRepliesLoading(true);
      try {
        const page = await trackComments.replies(id, top.id, THREAD_REPLIES_PAGE, fresh ? null : state.current.repliesCursor);
        if (!current()) return;
        setReplies((held) => (fresh ? page.comments : [...held, ...page.comments]));
        setRepliesCursor(page.nextCursor);
        setRepliesHasMore(page.hasMore);
      } catch {
        if (current() && fresh) setReplies([]);
      } finally {
        if (latest.isLatest(key, ticket)) setRepliesLoading(false);
      }
    },
    [latest],
  );

  useEffect(() => {
    setThread(null);
    state.current.thread = null;
    setReplies([]);
    setReplyTarget(null);
    setInput('');
    setActionError(null);
    void loadTop(true);
  }, [trackId, loadTop]);

  const openThread = (comment: CommentRecord) => {
    setThread(comment);
    state.current.thread = comment;
    setReplies([]);
    setRepliesCursor(null);
    setRepliesHasMore(false);
    void loadReplies(comment, true);
  };

  const closeThread = () => {
    setThread(null);
    state.current.thread = null;
    setReplies([]);
    setRepliesCursor(null);
    setRepliesHasMore(false);
    setRepliesLoading(false);
    setReplyTarget(null);
  };

  const patch = (id: string, change: (comment: CommentRecord) => CommentRecord) => {
    const apply = (list: CommentRecord[]) => list.map((comment) => (comment.id === id ? change(comment) : comment));
    setComments(apply);
    setReplies(apply);
    setThread((open) => (open && open.id === id ? change(open) : open));
  };

  const like = async (comment: CommentRecord) => {
    const before = { like_count: comment.like_count, viewer: comment.viewer };
    const liked = !comment.viewer.is_liked;
    patch(comment.id, (c) => withCommentLike(c, liked));
    try {
      await trackComments.like(comment.id, liked);
    } catch {
      patch(comment.id, (c) => ({ ...c, ...before }));
    }
  };

  const post = async () => {
    const text = input.trim();
    if (!trackId || !text || sending) return;
    setSending(true);
    setActionError(null);
    const open = thread;
    try {
      await trackComments.create(trackId, text, trackPlacement(open, replyTarget));
      setInput('');
      setReplyTarget(null);
      if (open) {
        patch(open.id, (c) => ({ ...c, reply_count: c.reply_count + 1 }));
        void loadReplies(open, true);
      } else void loadTop(true);
    } catch (failure) {
      setActionError(errorText(failure, 'Couldnt post comment'));
    } finally {
      setSending(false);
    }
  };

  const pin = async (comment: CommentRecord) => {
    try {
      await trackComments.pin(comment.id, !comment.is_pinned);
      void loadTop(true);
    } catch (failure) {
      setActionError(errorText(failure, 'Couldnt update pin'));
    }
  };

  const hide = async (comment: CommentRecord) => {
    try {
      await trackComments.hide(comment.id, !comment.is_hidden);
      void loadTop(true);
      if (state.current.thread) void loadReplies(state.current.thread, true);
    } catch (failure) {
      setActionError(errorText(failure, 'Couldnt update hide'));
    }
  };

  /** `asReply`: the row was drawn inside the open thread. */
  const remove = async (comment: CommentRecord, asReply: boolean) => {
    try {
      await trackComments.remove(comment.id);
      const open = state.current.thread;
      if (asReply && open && open.id !== comment.id) {
        setReplies((list) => list.filter((c) => c.id !== comment.id));
        patch(open.id, (c) => ({ ...c, reply_count: Math.max(0, c.reply_count - 1) }));
      } else {
        // A top comment, also the open thread's own: it leaves the top level and its thread closes.
        setComments((list) => list.filter((c) => c.id !== comment.id));
        if (open && open.id === comment.id) closeThread();
      }
    } catch (failure) {
      setActionError(errorText(failure, 'Couldnt delete comment'));
    }
  };

  const openReport = (comment: CommentRecord) => {
    setReportTarget(comment);
    setReportReason('');
  };

  const submitReport = async () => {
    const reason = reportReason.trim();
    if (!reportTarget || !reason || reporting) return;
    setReporting(true);
    try {
      await sendCommentReport(reportTarget.id, reason);
      setReportTarget(null);
      setReportReason('');
    } catch (failure) {
      setActionError(errorText(failure, 'Couldnt submit report'));
    } finally {
      setReporting(false);
    }
  };

  const rowTargets = useRef({ like, openThread, pin, hide, remove, openReport });
  rowTargets.current = { like, openThread, pin, hide, remove, openReport };
  const [rowActions] = useState<CommentActions>(() => ({
    like: (comment) => void rowTargets.current.like(comment),
    reply: (comment) => setReplyTarget(comment),
    viewReplies: (comment) => rowTargets.current.openThread(comment),
    pin: (comment) => void rowTargets.current.pin(comment),
    hide: (comment) => void rowTargets.current.hide(comment),
    remove: (comment, asReply) => void rowTargets.current.remove(comment, asReply),
    report: (comment) => rowTargets.current.openReport(comment),
  }));
  const visible = useMemo(() => visibleTopLevel(comments, viewerOwnsTrack), [comments, viewerOwnsTrack]);

  return {
    comments,
    visible,
    rowActions,
    hasMore,
    loading,
    loadingMore,
    error,
    thread,
    replies,
    repliesHasMore,
    repliesLoading,
    replyTarget,
    input,
    sending,
    actionError,
    reportTarget,
    reportReason,
    reporting,
    loadMore: () => void loadTop(false),
    loadMoreReplies: () => thread && void loadReplies(thread, false),
    openThread,
    closeThread,
    post: () => void post(),
    closeReport: () => setReportTarget(null),
    submitReport: () => void submitReport(),
    setReportReason,
    setReplyTarget,
    setInput,
  };
}

export type TrackThread = ReturnType<typeof useTrackThread>;

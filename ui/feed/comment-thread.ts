/**
 * The state and operations of one comment thread (a post's or a track's): the top comments page by
 * page, one open thread's replies, the composer, likes, moderation and reports. The comment views
 * draw what it holds and call its operations; they keep no thread state of their own.
 */
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { sendCommentReport } from '../core/errors/index.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { createLatest } from '../core/lib/latest.ts';
import { createOptimistic } from '../core/lib/optimistic.ts';
import { errorText } from '../core/lib/store-data.ts';
import { visibleTopLevel, withCommentLike, type CommentCalls, type CommentRecord } from './comment-model.ts';

export const COMMENTS_PAGE = 20;
export const REPLIES_PAGE = 30;
export const COMMENT_MAX_LENGTH = 1000;

export interface CommentThreadOptions {
  calls: CommentCalls;
  /** The post or track whose comments these are; a change starts the thread afresh. */
  targetId: string;
  /** Hidden comments stay in the top level (for the track's owner, and in a post's panel, which shows what it gets). */
  showHidden: boolean;
  /** False while nobody is signed in: nothing can be posted. */
  signedIn?: boolean;
  /**
   * What a posted comment reloads. "refresh": the top level in place (its rows stay, no load shows,
   * a failure keeps them) and the open thread's replies. "where-it-went": the open thread's replies,
   * its reply count raised at once; with no thread open, the top level as a fresh load.
   */
  afterPost: 'refresh' | 'where-it-went';
  /** Called once the service took a comment, even when the thread has gone meanwhile. */
  onPosted?: () => void;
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

interface TopState {
  comments: CommentRecord[];
  nextCursor: string | null;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
}

interface RepliesState {
  thread: CommentRecord | null;
  replies: CommentRecord[];
  cursor: string | null;
  hasMore: boolean;
  loading: boolean;
}

interface ComposerState {
  input: string;
  replyTarget: CommentRecord | null;
  sending: boolean;
  actionError: string | null;
}

interface ReportState {
  target: CommentRecord | null;
  reason: string;
  reporting: boolean;
}

const freshTop: TopState = { comments: [], nextCursor: null, hasMore: false, loading: true, loadingMore: false, error: null };
const noThread: RepliesState = { thread: null, replies: [], cursor: null, hasMore: false, loading: false };
const emptyComposer: ComposerState = { input: '', replyTarget: null, sending: false, actionError: null };
const noReport: ReportState = { target: null, reason: '', reporting: false };

/** How the top level loads: the first page (shown), the next page, or the same page again in place. */
type TopLoad = 'fresh' | 'more' | 'refresh';

export function useCommentThread(options: CommentThreadOptions) {
  const { calls, targetId, showHidden } = options;
  const [top, setTop] = useState<TopState>(freshTop);
  const [open, setOpen] = useState<RepliesState>(noThread);
  const [composer, setComposer] = useState<ComposerState>(emptyComposer);
  const [report, setReport] = useState<ReportState>(noReport);
  // Answers of loads and actions that began for another target (or before unmounting) are dropped.
  const [latest] = useState(() => createLatest<'top' | 'replies'>());
  const [generation] = useState(() => createGeneration());
  const [likes] = useState(() => createOptimistic<string, boolean>());
  const now = useRef({ options, top, open });
  now.current.options = options;
  now.current.top = top;
  now.current.open = open;
  const sendingRef = useRef(false);

  /** Sets the open thread now, so that answers arriving before the next render see it. */
  const setThread = useCallback((next: RepliesState) => {
    now.current.open = next;
    setOpen(next);
  }, []);

  const loadTop = useCallback(
    async (how: TopLoad) => {
      const { calls: api, targetId: id } = now.current.options;
      const ticket = latest.begin('top');
      if (how === 'fresh') setTop((held) => ({ ...held, loading: true, error: null }));
      if (how === 'more') setTop((held) => ({ ...held, loadingMore: true }));
      try {
        const page = await api.list(id, COMMENTS_PAGE, how === 'more' ? now.current.top.nextCursor : null);
        if (!latest.isLatest('top', ticket)) return;
        setTop((held) => ({
          comments: how === 'more' ? [...held.comments, ...page.comments] : page.comments,
          nextCursor: page.nextCursor,
          hasMore: page.hasMore,
          loading: false,
          loadingMore: false,
          error: null,
        }));
      } catch (failure) {
        if (!latest.isLatest('top', ticket)) return;
        setTop((held) => ({
          ...held,
          comments: how === 'fresh' ? [] : held.comments,
          error: how === 'more' ? held.error : errorText(failure, 'Couldnt load comments'),
          loading: false,
          loadingMore: false,
        }));
      }
    },
    [latest],
  );

  const loadReplies = useCallback(
    async (thread: CommentRecord, more: boolean) => {
      const { calls: api, targetId: id } = now.current.options;
      const ticket = latest.begin('replies');
      setOpen((held) => ({ ...held, loading: true }));
      try {
        const page = await api.replies(id, thread.id, REPLIES_PAGE, more ? now.current.open.cursor : null);
        if (!latest.isLatest('replies', ticket)) return;
        setOpen((held) => ({
          ...held,
          replies: more ? [...held.replies, ...page.comments] : page.comments,
          cursor: page.nextCursor,
          hasMore: page.hasMore,
          loading: false,
        }));
      } catch {
        if (!latest.isLatest('replies', ticket)) return;
        setOpen((held) => ({ ...held, replies: more ? held.replies : [], loading: false }));
      }
    },
    [latest],
  );

  useEffect(() => {
    setTop(freshTop);
    setThread(noThread);
    setComposer(emptyComposer);
    setReport(noReport);
    sendingRef.current = false;
    void loadTop('fresh');
    return () => {
      latest.clear();
      likes.clear();
      generation.bump();
    };
  }, [targetId, loadTop, setThread, latest, likes, generation]);

  const openThread = (comment: CommentRecord) => {
    setThread({ ...noThread, thread: comment, loading: true });
    void loadReplies(comment, false);
  };

  const closeThread = () => {
    latest.begin('replies');
    setThread(noThread);
    setComposer((held) => ({ ...held, replyTarget: null }));
  };

  /** Changes one comment wherever it shows: the top level, the replies and the open thread's head. */
  const patch = (id: string, change: (comment: CommentRecord) => CommentRecord) => {
    const apply = (list: CommentRecord[]) => list.map((comment) => (comment.id === id ? change(comment) : comment));
    setTop((held) => ({ ...held, comments: apply(held.comments) }));
    setOpen((held) => ({ ...held, replies: apply(held.replies), thread: held.thread && held.thread.id === id ? change(held.thread) : held.thread }));
  };

  const like = (comment: CommentRecord) => {
    const from = comment.viewer.is_liked;
    void likes.change(comment.id, {
      from,
      to: !from,
      apply: (value) => patch(comment.id, (current) => withCommentLike(current, value)),
      send: () => calls.like(comment.id, !from),
    });
  };

  const text = composer.input.trim();
  const canPost = options.signedIn !== false && targetId !== '' && !composer.sending && text !== '';

  const post = async () => {
    if (!canPost || sendingRef.current) return;
    const { calls: api, targetId: id, afterPost, onPosted } = now.current.options;
    const thread = now.current.open.thread;
    const placement = api.placement(thread, composer.replyTarget);
    const token = generation.current();
    sendingRef.current = true;
    setComposer((held) => ({ ...held, sending: true, actionError: null }));
    try {
      await api.create(id, text, placement);
    } catch (failure) {
      // The text stays in the field to try again.
      if (generation.isCurrent(token)) setComposer((held) => ({ ...held, sending: false, actionError: errorText(failure, 'Couldnt post comment') }));
      return;
    } finally {
      if (generation.isCurrent(token)) sendingRef.current = false;
    }
    onPosted?.();
    if (!generation.isCurrent(token)) return;
    setComposer((held) => ({ ...held, input: '', replyTarget: null, sending: false }));
    const stillOpen = thread !== null && now.current.open.thread?.id === thread.id;
    if (afterPost === 'refresh') {
      void loadTop('refresh');
      if (stillOpen) void loadReplies(thread, false);
    } else if (thread) {
      patch(thread.id, (c) => ({ ...c, reply_count: c.reply_count + 1 }));
      if (stillOpen) void loadReplies(thread, false);
    } else void loadTop('fresh');
  };

  /** Runs a moderation call; its failure shows `failed`, its success runs `then` while the thread is the same. */
  const moderate = async (send: (() => Promise<unknown>) | null, failed: string, then: () => void) => {
    if (!send) return;
    const token = generation.current();
    try {
      await send();
      if (generation.isCurrent(token)) then();
    } catch (failure) {
      if (generation.isCurrent(token)) setComposer((held) => ({ ...held, actionError: errorText(failure, failed) }));
    }
  };

  const { pin: pinCall, hide: hideCall, remove: removeCall } = calls;

  const pin = (comment: CommentRecord) =>
    moderate(pinCall ? () => pinCall(comment.id, !comment.is_pinned) : null, 'Couldnt update pin', () => void loadTop('fresh'));

  const hide = (comment: CommentRecord) =>
    moderate(hideCall ? () => hideCall(comment.id, !comment.is_hidden) : null, 'Couldnt update hide', () => {
      void loadTop('fresh');
      const thread = now.current.open.thread;
      if (thread) void loadReplies(thread, false);
    });

  const remove = (comment: CommentRecord, asReply: boolean) =>
    moderate(removeCall ? () => removeCall(comment.id) : null, 'Couldnt delete comment', () => {
      const thread = now.current.open.thread;
      if (asReply && thread && thread.id !== comment.id) {
        setOpen((held) => ({ ...held, replies: held.replies.filter((c) => c.id !== comment.id) }));
        patch(thread.id, (c) => ({ ...c, reply_count: Math.max(0, c.reply_count - 1) }));
      } else {
        // A top comment, also the open thread's own: it leaves the top level and its thread closes.
        setTop((held) => ({ ...held, comments: held.comments.filter((c) => c.id !== comment.id) }));
        if (thread && thread.id === comment.id) closeThread();
      }
    });

  const submitReport = async () => {
    const reason = report.reason.trim();
    const target = report.target;
    if (!target || !reason || report.reporting) return;
    const token = generation.current();
    setReport((held) => ({ ...held, reporting: true }));
    try {
      await sendCommentReport(target.id, reason);
      if (generation.isCurrent(token)) setReport(noReport);
    } catch (failure) {
      if (!generation.isCurrent(token)) return;
      setReport((held) => ({ ...held, reporting: false }));
      setComposer((held) => ({ ...held, actionError: errorText(failure, 'Couldnt submit report') }));
    }
  };

  const rowTargets = useRef({ like, openThread, pin, hide, remove });
  rowTargets.current = { like, openThread, pin, hide, remove };
  const [actions] = useState<CommentActions>(() => ({
    like: (comment) => rowTargets.current.like(comment),
    reply: (comment) => setComposer((held) => ({ ...held, replyTarget: comment })),
    viewReplies: (comment) => rowTargets.current.openThread(comment),
    pin: (comment) => void rowTargets.current.pin(comment),
    hide: (comment) => void rowTargets.current.hide(comment),
    remove: (comment, asReply) => void rowTargets.current.remove(comment, asReply),
    report: (comment) => setReport({ target: comment, reason: '', reporting: false }),
  }));
  const visible = useMemo(() => visibleTopLevel(top.comments, showHidden), [top.comments, showHidden]);

  return {
    ...top,
    /** The top level in thread order, hidden comments left out unless `showHidden`. */
    visible,
    actions,
    thread: open.thread,
    replies: open.replies,
    repliesHasMore: open.hasMore,
    repliesLoading: open.loading,
    ...composer,
    canPost,
    reportTarget: report.target,
    reportReason: report.reason,
    reporting: report.reporting,
    loadMore: () => void loadTop('more'),
    loadMoreReplies: () => {
      if (open.thread) void loadReplies(open.thread, true);
    },
    openThread,
    closeThread,
    post: () => void post(),
    setInput: (input: string) => setComposer((held) => ({ ...held, input })),
    setReplyTarget: (replyTarget: CommentRecord | null) => setComposer((held) => ({ ...held, replyTarget })),
    closeReport: () => setReport((held) => ({ ...held, target: null })),
    setReportReason: (reason: string) => setReport((held) => ({ ...held, reason })),
    submitReport: () => void submitReport(),
  };
}

export type CommentThread = ReturnType<typeof useCommentThread>;

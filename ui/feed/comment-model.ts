/**
 * Comments on posts and tracks: the comment record, the texts every comment view derives from it,
 * the thread order, and the calls of both kinds of target.
 */
import { ApiError, endpoints, request, type Endpoint } from '../core/api/index.ts';
import { localeFormat } from '../core/lib/date-format.ts';
import { countOf, filledText, flagOf, listOf, recordOf, textOf, type Fields } from '../core/lib/fields.ts';

export interface CommentOwner {
  id: string | null;
  username: string | null;
  display_name: string | null;
  avatar_url: string | null;
}

/** The track a comment shares. */
export interface CommentTrack {
  artwork_url: string | null;
  title: string | null;
  artist_name: string | null;
}

export interface CommentRecord {
  id: string;
  /** Always present; its fields are null when the service sent no owner. */
  owner: CommentOwner;
  /** "text", "gif", "track" or whatever else the service sent; null when it sent none. */
  kind: string | null;
  /** The text as sent (blanks kept); null when none. */
  text: string | null;
  gif_url: string | null;
  /** The shared track's card; null when the comment shares none. */
  track: CommentTrack | null;
  created_at: string | null;
  like_count: number;
  reply_count: number;
  is_pinned: boolean;
  is_hidden: boolean;
  viewer: { is_liked: boolean; is_owner: boolean };
  /** The username a reply answers; null for a top comment or when not sent. */
  reply_to_username: string | null;
  parent_comment_id: string | null;
}

export interface CommentPage {
  comments: CommentRecord[];
  nextCursor: string | null;
  hasMore: boolean;
}

/**
 * A comment with every field present and one shape, whatever the service sent: the kind comes from
 * `content.kind`, else the comment's own `kind`; the owner's id from `owner.id`, else `owner_id`.
 * Null without an id.
 */
export function normaliseComment(raw: unknown): CommentRecord | null {
  const fields = recordOf(raw);
  const id = fields ? filledText(fields.id) : null;
  if (!fields || !id) return null;
  const owner = recordOf(fields.owner) ?? {};
  const content = recordOf(fields.content) ?? {};
  const track = recordOf(content.track);
  const viewer = recordOf(fields.viewer) ?? {};
  return {
    id,
    owner: {
      id: filledText(owner.id) ?? filledText(fields.owner_id),
      username: filledText(owner.username),
      display_name: filledText(owner.display_name),
      avatar_url: filledText(owner.avatar_url),
    },
    kind: filledText(content.kind) ?? filledText(fields.kind),
    text: textOf(content.text),
    gif_url: filledText(recordOf(content.gif)?.url),
    track: track ? { artwork_url: filledText(track.artwork_url), title: filledText(track.title), artist_name: filledText(track.artist_name) } : null,
    created_at: filledText(fields.created_at),
    like_count: countOf(fields.like_count) ?? 0,
    reply_count: countOf(fields.reply_count) ?? 0,
    is_pinned: flagOf(fields.is_pinned),
    is_hidden: flagOf(fields.is_hidden),
    viewer: { is_liked: flagOf(viewer.is_liked), is_owner: flagOf(viewer.is_owner) },
    reply_to_username: filledText(recordOf(fields.reply_to_user)?.username),
    parent_comment_id: filledText(fields.parent_comment_id),
  };
}

// ---------------------------------------------------------------------------------------------
// Derived values

export function displayName(comment: CommentRecord): string {
  return comment.owner.display_name || comment.owner.username || 'User';
}

export function commentText(comment: CommentRecord): string {
  const text = comment.text?.trim();
  if (text) return text;
  if (comment.kind === 'gif') return 'GIF';
  if (comment.kind === 'track') return 'Shared a track';
  return 'Comment';
}

/** The first letter of a username, upper-cased, or "?". */
export function initialOf(username: string | null | undefined): string {
  return (username?.trim()[0] ?? '?').toUpperCase();
}

const calendarDate = localeFormat({});

/** "just now", "5m", "3h", "2d", or the date in the locale's format; nothing for an unreadable time. */
export function commentAge(createdAt: string | null | undefined, now: number = Date.now()): string {
  const time = createdAt ? Date.parse(createdAt) : Number.NaN;
  if (!Number.isFinite(time)) return '';
  const minutes = Math.floor((now - time) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d`;
  return calendarDate(time);
}

function timeOf(comment: CommentRecord): number {
  const time = comment.created_at ? Date.parse(comment.created_at) : Number.NaN;
  return Number.isFinite(time) ? time : 0;
}

/** Pinned comments first, then newest first within each group. */
export function threadOrder(comments: readonly CommentRecord[]): CommentRecord[] {
  return [...comments].sort((a, b) => Number(b.is_pinned) - Number(a.is_pinned) || timeOf(b) - timeOf(a));
}

/** The top level in thread order; hidden comments only when `showHidden` (the track's owner sees them). */
export function visibleTopLevel(comments: readonly CommentRecord[], showHidden: boolean): CommentRecord[] {
  return threadOrder(comments).filter((comment) => showHidden || !comment.is_hidden);
}

/** The comment with its like flag set to `liked`, the count moved by one (never below 0). */
export function withCommentLike(comment: CommentRecord, liked: boolean): CommentRecord {
  if (comment.viewer.is_liked === liked) return comment;
  return {
    ...comment,
    like_count: Math.max(0, comment.like_count + (liked ? 1 : -1)),
    viewer: { ...comment.viewer, is_liked: liked },
  };
}

// ---------------------------------------------------------------------------------------------
// Calls

/** One page of comments; the answer's comments are normalised here, where they enter a thread. */
async function readCommentPage(target: Endpoint, query: Record<string, string | number | undefined>, fallback: string): Promise<CommentPage> {
  const envelope: Fields = recordOf(await request<unknown>(target, { raw: true, query })) ?? {};
  if (envelope.success !== true || envelope.result === undefined || envelope.result === null) {
    const message = filledText(recordOf(envelope.error)?.message);
    throw message ? new ApiError(message, 200) : new Error(fallback);
  }
  const pagination = recordOf(recordOf(envelope.metadata)?.pagination) ?? {};
  return {
    comments: listOf(recordOf(envelope.result)?.comments, normaliseComment),
    nextCursor: filledText(pagination.nextCursor),
    hasMore: flagOf(pagination.hasMore),
  };
}

/** Where a new comment goes: the thread's top comment and the comment answered, when there are. */
export interface CommentPlacement {
  parentCommentId?: string | null;
  replyToCommentId?: string | null;
}

/** The calls of one kind of comment target (a post, a track) and where a new comment of it goes. */
export interface CommentCalls {
  list: (targetId: string, limit?: number, cursor?: string | null) => Promise<CommentPage>;
  replies: (targetId: string, commentId: string, limit?: number, cursor?: string | null) => Promise<CommentPage>;
  create: (targetId: string, text: string, placement?: CommentPlacement) => Promise<unknown>;
  like: (commentId: string, liked: boolean) => Promise<unknown>;
  /** The keys of a new comment, from the open thread and the comment answered. */
  placement: (thread: CommentRecord | null, target: CommentRecord | null) => CommentPlacement;
  remove?: (commentId: string) => Promise<unknown>;
  pin?: (commentId: string, pinned: boolean) => Promise<unknown>;
  hide?: (commentId: string, hidden: boolean) => Promise<unknown>;
}

/** A post's reply keys: a reply to a reply stays in the reply's thread; without a target, a top comment (even from an open thread). */
export function postReplyPlacement(target: CommentRecord | null): CommentPlacement {
  if (!target) return {};
  return { parentCommentId: target.parent_comment_id ?? target.id, replyToCommentId: target.id };
}

/** A track's reply keys: into the open thread, else the reply target's thread; names the target. */
export function trackPlacement(thread: CommentRecord | null, target: CommentRecord | null) {
  return { parentCommentId: thread?.id ?? target?.id ?? null, replyToCommentId: target?.id ?? null };
}

export const postComments: CommentCalls = {
  list: (postId, limit = 20, cursor) =>
    readCommentPage(endpoints.postComments(postId), { limit, cursor: cursor || undefined }, 'Couldnt load comments'),
  replies: (postId, commentId, limit = 30, cursor) =>
    readCommentPage(endpoints.postCommentReplies(postId, commentId), { limit, cursor: cursor || undefined }, 'Couldnt load replies'),
  /** Sends the thread keys only when they have a value. */
  create(postId, text, placement = {}) {
    const body: Record<string, string> = { kind: 'text', text };
    if (placement.parentCommentId) body.parentCommentId = placement.parentCommentId;
    if (placement.replyToCommentId) body.replyToCommentId = placement.replyToCommentId;
    return request(endpoints.postCommentCreate(postId), { body });
  },
  like: (commentId, liked) => request(liked ? endpoints.postCommentLike(commentId) : endpoints.postCommentUnlike(commentId)),
  placement: (_thread, target) => postReplyPlacement(target),
};

export const trackComments: CommentCalls = {
  list: (trackId, limit = 15, cursor) =>
    readCommentPage(endpoints.trackComments(trackId), { limit, cursor: cursor || undefined }, 'Couldnt load comments'),
  replies: (trackId, commentId, limit = 30, cursor) =>
    readCommentPage(endpoints.trackCommentReplies(trackId, commentId), { limit, cursor: cursor || undefined }, 'Couldnt load replies'),
  /** Always sends both thread keys, null when absent. */
  create(trackId, text, placement = {}) {
    return request(endpoints.trackCommentCreate(trackId), {
      body: { kind: 'text', text, parentCommentId: placement.parentCommentId ?? null, replyToCommentId: placement.replyToCommentId ?? null },
    });
  },
  like: (commentId, liked) => request(liked ? endpoints.commentLike(commentId) : endpoints.commentUnlike(commentId)),
  placement: trackPlacement,
  remove: (commentId) => request(endpoints.commentDelete(commentId)),
  pin: (commentId, pinned) => request(pinned ? endpoints.commentPin(commentId) : endpoints.commentUnpin(commentId)),
  hide: (commentId, hidden) => request(hidden ? endpoints.commentHide(commentId) : endpoints.commentUnhide(commentId)),
};

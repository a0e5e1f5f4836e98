/**
 * Comments on posts and tracks: the comment record, the texts every comment view derives from it,
 * the thread order, and the calls of both kinds of target.
 */
import { ApiError, endpoints, request, type Endpoint } from '../core/api/index.ts';
import { countOf, filledText, isRecord } from '../core/lib/fields.ts';

export interface CommentOwner {
  id: string | null;
  username: string | null;
  display_name: string | null;
  avatar_url: string | null;
}

export interface CommentContent {
  text: string | null;
  kind: string | null;
  gif: { url: string | null } | null;
  track: { artwork_url: string | null; title: string | null; artist_name: string | null } | null;
}

export interface CommentRecord {
  id: string;
  owner: CommentOwner | null;
  owner_id: string | null;
  kind: string | null;
  content: CommentContent;
  created_at: string | null;
  like_count: number;
  reply_count: number;
  is_pinned: boolean;
  is_hidden: boolean;
  viewer: { is_liked: boolean; is_owner: boolean };
  reply_to_user: { username: string | null } | null;
  parent_comment_id: string | null;
}

export interface CommentPage {
  comments: CommentRecord[];
  nextCursor: string | null;
  hasMore: boolean;
}

/** A comment with every field coerced; null without an id. */
export function normaliseComment(raw: unknown): CommentRecord | null {
  if (!isRecord(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  const owner = isRecord(raw.owner)
    ? { id: filledText(raw.owner.id), username: filledText(raw.owner.username), display_name: filledText(raw.owner.display_name), avatar_url: filledText(raw.owner.avatar_url) }
    : null;
  const content = isRecord(raw.content) ? raw.content : {};
  const track = isRecord(content.track)
    ? { artwork_url: filledText(content.track.artwork_url), title: filledText(content.track.title), artist_name: filledText(content.track.artist_name) }
    : null;
  const viewer = isRecord(raw.viewer) ? raw.viewer : {};
  return {
    id,
    owner,
    owner_id: filledText(raw.owner_id),
    kind: filledText(raw.kind),
    content: {
      text: typeof content.text === 'string' ? content.text : null,
      kind: filledText(content.kind),
      gif: isRecord(content.gif) ? { url: filledText(content.gif.url) } : null,
      track,
    },
    created_at: filledText(raw.created_at),
    like_count: countOf(raw.like_count) ?? 0,
    reply_count: countOf(raw.reply_count) ?? 0,
    is_pinned: raw.is_pinned === true,
    is_hidden: raw.is_hidden === true,
    viewer: { is_liked: viewer.is_liked === true, is_owner: viewer.is_owner === true },
    reply_to_user: isRecord(raw.reply_to_user) ? { username: filledText(raw.reply_to_user.username) } : null,
    parent_comment_id: filledText(raw.parent_comment_id),
  };
}

// ---------------------------------------------------------------------------------------------
// Derived values

/** `content.kind` when present, else the comment's `kind`. */
export function commentKind(comment: CommentRecord): string | null {
  return comment.content.kind ?? comment.kind;
}

export function displayName(comment: CommentRecord): string {
  return comment.owner?.display_name || comment.owner?.username || 'User';
}

export function commentText(comment: CommentRecord): string {
  const text = comment.content.text?.trim();
  if (text) return text;
  const kind = commentKind(comment);
  if (kind === 'gif') return 'GIF';
  if (kind === 'track') return 'Shared a track';
  return 'Comment';
}

/** The first letter of a username, upper-cased, or "?". */
export function initialOf(username: string | null | undefined): string {
  return (username?.trim()[0] ?? '?').toUpperCase();
}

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
  return new Date(time).toLocaleDateString();
}

function timeOf(comment: CommentRecord): number {
  const time = comment.created_at ? Date.parse(comment.created_at) : Number.NaN;
  return Number.isFinite(time) ? time : 0;
}

/** Pinned comments first, then newest first within each group. */
export function threadOrder(comments: readonly CommentRecord[]): CommentRecord[] {
  return [...comments].sort((a, b) => Number(b.is_pinned) - Number(a.is_pinned) || timeOf(b) - timeOf(a));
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

async function readCommentPage(target: Endpoint, query: Record<string, string | number | undefined>, fallback: string): Promise<CommentPage> {
  const body = await request<unknown>(target, { raw: true, query });
  const envelope = isRecord(body) ? body : {};
  if (envelope.success !== true || envelope.result === undefined || envelope.result === null) {
    const message = isRecord(envelope.error) ? filledText(envelope.error.message) : null;
    throw message ? new ApiError(message, 200) : new Error(fallback);
  }
  const result = isRecord(envelope.result) ? envelope.result : {};
  const comments = Array.isArray(result.comments)
    ? result.comments.map(normaliseComment).filter((comment): comment is CommentRecord => comment !== null)
    : [];
  const pagination = isRecord(envelope.metadata) && isRecord(envelope.metadata.pagination) ? envelope.metadata.pagination : {};
  return { comments, nextCursor: filledText(pagination.nextCursor), hasMore: pagination.hasMore === true };
}

/** Where a new comment goes: the thread's top comment and the comment answered, when there are. */
export interface CommentPlacement {
  parentCommentId?: string | null;
  replyToCommentId?: string | null;
}

export const postComments = {
  list: (postId: string, limit = 20, cursor?: string | null) =>
    readCommentPage(endpoints.postComments(postId), { limit, cursor: cursor || undefined }, 'Couldnt load comments'),
  replies: (postId: string, commentId: string, limit = 30, cursor?: string | null) =>
    readCommentPage(endpoints.postCommentReplies(postId, commentId), { limit, cursor: cursor || undefined }, 'Couldnt load replies'),
  /** Sends the thread keys only when they have a value. */
  create(postId: string, text: string, placement: CommentPlacement = {}): Promise<unknown> {
    const body: Record<string, string> = { kind: 'text', text };
    if (placement.parentCommentId) body.parentCommentId = placement.parentCommentId;
    if (placement.replyToCommentId) body.replyToCommentId = placement.replyToCommentId;
    return request(endpoints.postCommentCreate(postId), { body });
  },
  like: (commentId: string, liked: boolean): Promise<unknown> =>
    request(liked ? endpoints.postCommentLike(commentId) : endpoints.postCommentUnlike(commentId)),
};

export const trackComments = {
  list: (trackId: string, limit = 15, cursor?: string | null) =>
    readCommentPage(endpoints.trackComments(trackId), { limit, cursor: cursor || undefined }, 'Couldnt load comments'),
  replies: (trackId: string, commentId: string, limit = 30, cursor?: string | null) =>
    readCommentPage(endpoints.trackCommentReplies(trackId, commentId), { limit, cursor: cursor || undefined }, 'Couldnt load replies'),
  /** Always sends both thread keys, null when absent. */
  create(trackId: string, text: string, placement: CommentPlacement = {}): Promise<unknown> {
    return request(endpoints.trackCommentCreate(trackId), {
      body: { kind: 'text', text, parentCommentId: placement.parentCommentId ?? null, replyToCommentId: placement.replyToCommentId ?? null },
    });
  },
  like: (commentId: string, liked: boolean): Promise<unknown> => request(liked ? endpoints.commentLike(commentId) : endpoints.commentUnlike(commentId)),
  remove: (commentId: string): Promise<unknown> => request(endpoints.commentDelete(commentId)),
  pin: (commentId: string, pinned: boolean): Promise<unknown> => request(pinned ? endpoints.commentPin(commentId) : endpoints.commentUnpin(commentId)),
  hide: (commentId: string, hidden: boolean): Promise<unknown> => request(hidden ? endpoints.commentHide(commentId) : endpoints.commentUnhide(commentId)),
};

/** The reply keys of the post comments panel: a reply to a reply stays in the reply's thread. */
export function postReplyPlacement(target: CommentRecord | null): CommentPlacement {
  if (!target) return {};
  return { parentCommentId: target.parent_comment_id ?? target.id, replyToCommentId: target.id };
}

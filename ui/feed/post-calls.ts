/** The service calls on posts: feed pages, one post, likers and reposters, and the post actions. */
import { ApiError, endpoints, request, requestPaged } from '../core/api/index.ts';
import { normaliseFeedItems, singlePostItem, type FeedItem, type PostRecord } from './post-model.ts';
import { filledText, isRecord } from '../core/lib/fields.ts';

export const FEED_PAGE_SIZE = 8;
export const PEOPLE_PAGE_SIZE = 30;

export interface FeedPage {
  items: FeedItem[];
  nextCursor: string | null;
  hasMore: boolean;
}

export async function loadFeedPage(cursor?: string | null, limit = FEED_PAGE_SIZE): Promise<FeedPage> {
  const { result, pagination } = await requestPaged(endpoints.feedHome, { query: { limit, cursor: cursor || undefined } });
  return {
    items: normaliseFeedItems(isRecord(result) ? result.items : undefined),
    nextCursor: pagination?.nextCursor ?? null,
    hasMore: pagination?.hasMore ?? false,
  };
}

export async function loadPost(id: string): Promise<FeedItem> {
  return singlePostItem(await request(endpoints.post(id)));
}

export interface PostPerson {
  id: string;
  username: string | null;
  display_name: string | null;
  avatar_url: string | null;
}

export interface PeoplePage {
  users: PostPerson[];
  nextCursor: string | null;
  hasMore: boolean;
}

export type PeopleKind = 'likes' | 'reposts';

/** The first page (or a later one) of the post's likers or reposters; reads the envelope itself. */
export async function loadPostPeople(
  id: string,
  kind: PeopleKind,
  options: { limit?: number; cursorCreatedAt?: string; cursorUserId?: string } = {},
): Promise<PeoplePage> {
  const target = kind === 'likes' ? endpoints.postLikes(id) : endpoints.postReposts(id);
  const body = await request<unknown>(target, { raw: true, query: { limit: options.limit ?? PEOPLE_PAGE_SIZE, ...options } });
  const envelope = isRecord(body) ? body : {};
  if (envelope.success !== true || envelope.result === undefined || envelope.result === null) {
    const message = isRecord(envelope.error) ? filledText(envelope.error.message) : null;
    throw message ? new ApiError(message, 200) : new Error(kind === 'likes' ? 'Couldnt load likes' : 'Couldnt load reposts');
  }
  const result = isRecord(envelope.result) ? envelope.result : {};
  const users = Array.isArray(result.users)
    ? result.users.filter(isRecord).flatMap((user) => {
        const userId = filledText(user.id);
        return userId
          ? [{ id: userId, username: filledText(user.username), display_name: filledText(user.display_name), avatar_url: filledText(user.avatar_url) }]
          : [];
      })
    : [];
  const pagination = isRecord(envelope.metadata) && isRecord(envelope.metadata.pagination) ? envelope.metadata.pagination : {};
  return { users, nextCursor: filledText(pagination.nextCursor), hasMore: pagination.hasMore === true };
}

export function likePost(id: string, liked: boolean): Promise<unknown> {
  return request(liked ? endpoints.postLike(id) : endpoints.postUnlike(id));
}

export function repostPost(id: string, reposted: boolean): Promise<unknown> {
  return request(reposted ? endpoints.postRepost(id) : endpoints.postUnrepost(id));
}

export function deletePost(id: string): Promise<unknown> {
  return request(endpoints.postDelete(id));
}

export function recordPostShare(id: string): Promise<unknown> {
  return request(endpoints.postShare(id));
}

export function recordImpression(postId: string): Promise<unknown> {
  return request(endpoints.feedImpression, { body: { entityType: 'post', entityId: postId } });
}

export type { PostRecord };

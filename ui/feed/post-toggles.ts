/**
 * Like and repost toggles: the screen changes first, the call follows, and a failed call moves the
 * screen back to what the service last confirmed. A tap is never blocked by an earlier one.
 */
import { createOptimistic } from '../core/lib/optimistic.ts';
import { likePost, repostPost } from './post-calls.ts';
import type { FeedItem } from './post-model.ts';

export type ToggleKind = 'like' | 'repost';

export function flagOf(item: FeedItem, kind: ToggleKind): boolean {
  return kind === 'like' ? item.viewer.isLiked : item.viewer.isReposted;
}

/**
 * The item with the flag set to `value`; the count moves by one only when the flag changes. The
 * feed has no lower bound on the count; the post page (`floor`) never goes below 0.
 */
export function withFlag(item: FeedItem, kind: ToggleKind, value: boolean, floor = false): FeedItem {
  if (flagOf(item, kind) === value) return item;
  const countKey = kind === 'like' ? 'like_count' : 'repost_count';
  const moved = item.post[countKey] + (value ? 1 : -1);
  const viewer = kind === 'like' ? { ...item.viewer, isLiked: value } : { ...item.viewer, isReposted: value };
  return { ...item, viewer, post: { ...item.post, [countKey]: floor ? Math.max(0, moved) : moved } };
}

function send(id: string, kind: ToggleKind, on: boolean): Promise<unknown> {
  return kind === 'like' ? likePost(id, on) : repostPost(id, on);
}

const feedToggles = createOptimistic<string, boolean>();
const pageToggles = createOptimistic<string, FeedItem>();

/**
 * The feed's toggle: flips the flag of every copy of the post through `patch`, moving its count by
 * one from whatever it holds; a failure flips back and moves the count back by one.
 */
export function toggleInFeed(item: FeedItem, kind: ToggleKind, patch: (postId: string, change: (item: FeedItem) => FeedItem) => void): Promise<boolean> {
  const id = item.post.id;
  const from = flagOf(item, kind);
  return feedToggles.change(`${kind}:${id}`, {
    from,
    to: !from,
    apply: (value) => patch(id, (current) => withFlag(current, kind, value)),
    send: () => send(id, kind, !from),
  });
}

/** The post page's toggle: shows a new item at once and restores the confirmed one on failure. */
export function toggleOnPage(item: FeedItem, kind: ToggleKind, show: (item: FeedItem) => void): Promise<boolean> {
  const next = withFlag(item, kind, !flagOf(item, kind), true);
  return pageToggles.change(`${kind}:${item.post.id}`, {
    from: item,
    to: next,
    apply: show,
    send: () => send(item.post.id, kind, !flagOf(item, kind)),
  });
}

/** Late answers of the previous account neither confirm nor roll back. */
export function clearToggles(): void {
  feedToggles.clear();
  pageToggles.clear();
}

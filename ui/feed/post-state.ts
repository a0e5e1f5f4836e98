/**
 * The one truth of what moves on a post while it is shown: the viewer's liked and reposted flags
 * and the three counts, keyed by post id. The feed store, the post cache and the profile grids
 * hold feed items; each answer that brings posts writes their flags and counts here, and every
 * post view reads them from here, so a like in the post page shows in the feed cell behind it.
 *
 * A tap changes the value at once and sends the call; a failed call moves the flag back to what the
 * service last confirmed (`core/lib/optimistic.ts`), the count one step with it.
 */
import { useMemo } from 'react';
import { create } from 'zustand';
import { createOptimistic } from '../core/lib/optimistic.ts';
import { likePost, repostPost } from './post-calls.ts';
import type { FeedItem } from './post-model.ts';

export interface PostState {
  isLiked: boolean;
  isReposted: boolean;
  like_count: number;
  repost_count: number;
  comment_count: number;
}

export type PostToggleKind = 'like' | 'repost';

const TOGGLES: Record<PostToggleKind, { flag: 'isLiked' | 'isReposted'; count: 'like_count' | 'repost_count'; send: (id: string, on: boolean) => Promise<unknown> }> = {
  like: { flag: 'isLiked', count: 'like_count', send: likePost },
  repost: { flag: 'isReposted', count: 'repost_count', send: repostPost },
};
const KINDS = Object.keys(TOGGLES) as PostToggleKind[];

export const usePostStates = create<{ byId: Record<string, PostState> }>()(() => ({ byId: {} }));

const flips = createOptimistic<string, boolean>();

function flipKey(kind: PostToggleKind, id: string): string {
  return `${kind}:${id}`;
}

/** The flags and counts a feed item arrived with. */
function answeredState(item: FeedItem): PostState {
  const { post, viewer } = item;
  return { isLiked: viewer.isLiked, isReposted: viewer.isReposted, like_count: post.like_count, repost_count: post.repost_count, comment_count: post.comment_count };
}

/** The state with the flag set to `value`; the count moves one step only when the flag changes, never below 0. */
function withFlag(state: PostState, kind: PostToggleKind, value: boolean): PostState {
  const { flag, count } = TOGGLES[kind];
  if (state[flag] === value) return state;
  return { ...state, [flag]: value, [count]: Math.max(0, state[count] + (value ? 1 : -1)) };
}

function write(id: string, change: (held: PostState | undefined) => PostState | undefined): void {
  usePostStates.setState((s) => {
    const held = s.byId[id];
    const next = change(held);
    return next === undefined || next === held ? s : { byId: { ...s.byId, [id]: next } };
  });
}

/**
 * Posts as a service answer brought them: their flags and counts become the truth. A flag whose
 * call is still out keeps the person's choice (the answer may have been read before the call
 * arrived); what the answer says becomes the value a failed call rolls back to.
 *
 * `onlyNew` writes only posts not held yet: a copy handed on between screens (a grid cell
 * seeding the post cache) is not newer than what is held.
 */
export function receivePosts(items: readonly FeedItem[], onlyNew = false): void {
  usePostStates.setState((s) => {
    let byId: Record<string, PostState> | null = null;
    for (const item of items) {
      const id = item.post.id;
      if (onlyNew && (byId ?? s.byId)[id]) continue;
      let next = answeredState(item);
      for (const kind of KINDS) {
        const pending = flips.pendingValue(flipKey(kind, id));
        if (pending === undefined) continue;
        flips.confirm(flipKey(kind, id), next[TOGGLES[kind].flag]);
        next = withFlag(next, kind, pending);
      }
      byId ??= { ...s.byId };
      byId[id] = next;
    }
    return byId ? { byId } : s;
  });
}

/** The held state of a post, or none when no answer brought it. */
export function postState(id: string): PostState | undefined {
  return usePostStates.getState().byId[id];
}

function merged(item: FeedItem, state: PostState | undefined): FeedItem {
  if (!state) return item;
  const { post, viewer } = item;
  if (
    viewer.isLiked === state.isLiked &&
    viewer.isReposted === state.isReposted &&
    post.like_count === state.like_count &&
    post.repost_count === state.repost_count &&
    post.comment_count === state.comment_count
  ) {
    return item;
  }
  return {
    ...item,
    viewer: { isLiked: state.isLiked, isReposted: state.isReposted },
    post: { ...post, like_count: state.like_count, repost_count: state.repost_count, comment_count: state.comment_count },
  };
}

/** The item with the held flags and counts (the item itself when none are held). */
export function withPostState(item: FeedItem): FeedItem {
  return merged(item, postState(item.post.id));
}

/** `withPostState` for a view: redraws when the post's flags or counts change. */
export function usePostItem(item: FeedItem): FeedItem {
  const state = usePostStates((s) => s.byId[item.post.id]);
  return useMemo(() => merged(item, state), [item, state]);
}

/**
 * Likes or reposts the post, or takes it back, after what is shown now. Resolves true when the
 * service accepted, false when the call failed (and was rolled back), was overtaken by a reset, or
 * the post is not held.
 */
export function togglePost(id: string, kind: PostToggleKind): Promise<boolean> {
  const held = postState(id);
  if (!held) return Promise.resolve(false);
  const from = held[TOGGLES[kind].flag];
  return flips.change(flipKey(kind, id), {
    from,
    to: !from,
    apply: (value) => write(id, (state) => state && withFlag(state, kind, value)),
    send: () => TOGGLES[kind].send(id, !from),
  });
}

/** A comment was posted on the post: its comment count goes up by one. */
export function bumpCommentCount(id: string): void {
  write(id, (state) => state && { ...state, comment_count: state.comment_count + 1 });
}

/** Forgets every flag and count, and pending calls of the previous account neither confirm nor roll back. */
export function clearPostStates(): void {
  flips.clear();
  usePostStates.setState({ byId: {} });
}

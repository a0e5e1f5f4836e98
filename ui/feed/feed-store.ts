import { create } from 'zustand';
import { createGeneration } from '../core/lib/generation.ts';
import { errorText, isFresh } from '../core/lib/store-data.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { FEED_PAGE_SIZE, loadFeedPage } from './post-calls.ts';
import { postCache } from './post-cache.ts';
import type { FeedItem } from './post-model.ts';
import { clearPostStates, receivePosts } from './post-state.ts';

export type { FeedItem } from './post-model.ts';

/** A held feed younger than this is shown again without a request. */
export const FEED_FRESH_MS = 45_000;
/** The next page loads once the active post is within this many of the end. */
export const FEED_PAGING_THRESHOLD = 3;

export interface FeedState {
  items: FeedItem[];
  nextCursor: string | null;
  hasMore: boolean;
  loadedAt: number | null;
  isLoading: boolean;
  isRefreshing: boolean;
  isFetchingMore: boolean;
  error: string | null;
  activeIndex: number;

  loadInitial: (force?: boolean) => Promise<void>;
  loadMore: () => Promise<void>;
  refresh: () => Promise<void>;
  setActiveIndex: (index: number) => void;
  patchItem: (postId: string, change: (item: FeedItem) => FeedItem) => void;
  removeItem: (postId: string) => void;
  reset: () => void;
}

type FeedFields = Omit<FeedState, 'loadInitial' | 'loadMore' | 'refresh' | 'setActiveIndex' | 'patchItem' | 'removeItem' | 'reset'>;

export function initialFeedState(): FeedFields {
  return {
    items: [],
    nextCursor: null,
    hasMore: true,
    loadedAt: null,
    isLoading: false,
    isRefreshing: false,
    isFetchingMore: false,
    error: null,
    activeIndex: 0,
  };
}

/** Loads remember `feedGeneration.current()` and drop their answer when a reset came between. */
export const feedGeneration = createGeneration();

/** The list is keyed by post id: a page that repeats a held post adds it only once. */
function appendNew(held: FeedItem[], page: FeedItem[]): FeedItem[] {
  const ids = new Set(held.map((item) => item.post.id));
  const added = page.filter((item) => {
    if (ids.has(item.post.id)) return false;
    ids.add(item.post.id);
    return true;
  });
  return added.length > 0 ? [...held, ...added] : held;
}

/** True when the active index is close enough to the end to page in more. */
export function nearEnd(index: number, length: number): boolean {
  return index >= length - FEED_PAGING_THRESHOLD;
}

export const useFeedStore = create<FeedState>()((set, get) => ({
  ...initialFeedState(),

  async loadInitial(force = false) {
    const state = get();
    if (state.isLoading || state.isRefreshing) return;
    if (!force && state.items.length > 0 && isFresh(state.loadedAt, FEED_FRESH_MS)) return;
    const generation = feedGeneration.current();
    set(state.items.length > 0 ? { isRefreshing: true, error: null } : { isLoading: true, error: null });
    try {
      const page = await loadFeedPage(null, FEED_PAGE_SIZE);
      if (!feedGeneration.isCurrent(generation)) return;
      receivePosts(page.items);
      set({
        items: appendNew([], page.items),
        nextCursor: page.nextCursor,
        hasMore: page.hasMore,
        loadedAt: Date.now(),
        activeIndex: 0,
        error: null,
        isLoading: false,
        isRefreshing: false,
      });
    } catch (error) {
      if (!feedGeneration.isCurrent(generation)) return;
      set({ error: errorText(error, 'Couldnt load feed'), isLoading: false, isRefreshing: false });
    }
  },

  async loadMore() {
    const state = get();
    if (state.isFetchingMore || state.isLoading || state.isRefreshing || !state.hasMore || !state.nextCursor) return;
    const generation = feedGeneration.current();
    set({ isFetchingMore: true });
    try {
      const page = await loadFeedPage(state.nextCursor, FEED_PAGE_SIZE);
      if (!feedGeneration.isCurrent(generation)) return;
      receivePosts(page.items);
      set((current) => ({
        items: appendNew(current.items, page.items),
        nextCursor: page.nextCursor,
        hasMore: page.hasMore,
        loadedAt: Date.now(),
        isFetchingMore: false,
      }));
    } catch {
      if (!feedGeneration.isCurrent(generation)) return;
      set({ isFetchingMore: false });
    }
  },

  refresh: () => get().loadInitial(true),

  setActiveIndex: (activeIndex) => {
    if (get().activeIndex !== activeIndex) set({ activeIndex });
  },

  patchItem(postId, change) {
    set((state) => {
      let changed = false;
      const items = state.items.map((item) => {
        if (item.post.id !== postId) return item;
        const next = change(item);
        if (next !== item) changed = true;
        return next;
      });
      return changed ? { items } : {};
    });
  },

  removeItem(postId) {
    set((state) => {
      const items = state.items.filter((item) => item.post.id !== postId);
      if (items.length === state.items.length) return {};
      return { items, activeIndex: Math.max(0, Math.min(state.activeIndex, items.length - 1)) };
    });
  },

  reset() {
    feedGeneration.bump();
    postCache.clear();
    clearPostStates();
    set(initialFeedState());
  },
}));

registerAccountStore('feed', { reset: () => useFeedStore.getState().reset() });

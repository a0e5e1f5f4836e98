import { create } from 'zustand';
import { createGeneration } from '../core/lib/generation.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';

/** A feed item as the service sends it; the post model gives it its fields. */
export type FeedItem = Record<string, unknown>;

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

  setActiveIndex: (index: number) => void;
  reset: () => void;
}

export function initialFeedState(): Omit<FeedState, 'setActiveIndex' | 'reset'> {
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

export const useFeedStore = create<FeedState>()((set) => ({
  ...initialFeedState(),
  setActiveIndex: (activeIndex) => set({ activeIndex }),
  reset() {
    feedGeneration.bump();
    set(initialFeedState());
  },
}));

registerAccountStore('feed', { reset: () => useFeedStore.getState().reset() });

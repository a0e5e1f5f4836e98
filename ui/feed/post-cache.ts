/**
 * A short-lived cache of feed items by post id, so that a post opens at once from a grid or the feed
 * while its fresh copy loads. Entries live 60 s; at most 40 are kept (the oldest stored goes first).
 * The flags and counts of an entry are read from the posts' held state (`post-state.ts`).
 */
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { isFresh } from '../core/lib/store-data.ts';
import { loadPost } from './post-calls.ts';
import type { FeedItem } from './post-model.ts';
import { receivePosts, withPostState } from './post-state.ts';

export const POST_CACHE_TTL_MS = 60_000;
export const POST_CACHE_MAX_ENTRIES = 40;

interface Entry {
  item: FeedItem;
  storedAt: number;
}

const entries = new Map<string, Entry>();
const loads = createOneLoadPerKey<string>();
/** Bumped by `clear`: a load that began before it stores nothing. */
let epoch = 0;

function store(id: string, item: FeedItem): void {
  // Re-inserting moves the entry to the end, so the map stays in order of storing.
  entries.delete(id);
  entries.set(id, { item, storedAt: Date.now() });
  while (entries.size > POST_CACHE_MAX_ENTRIES) {
    const oldest = entries.keys().next();
    if (oldest.done) break;
    entries.delete(oldest.value);
  }
}

export const postCache = {
  /** Stores an item under its post id; an item without one is ignored. */
  seed(item: FeedItem | null | undefined): void {
    const id = item?.post?.id;
    if (!id) return;
    store(id, item);
    receivePosts([item], true);
  },

  /** The stored item while it is at most 60 s old; an older entry is dropped. */
  get(id: string): FeedItem | null {
    const entry = entries.get(id);
    if (!entry) return null;
    if (!isFresh(entry.storedAt, POST_CACHE_TTL_MS + 1)) {
      entries.delete(id);
      return null;
    }
    return withPostState(entry.item);
  },

  /** The load in flight for the id, or a new one whose result is stored. */
  load(id: string): Promise<FeedItem> {
    return loads.run(id, async () => {
      const began = epoch;
      const item = await loadPost(id);
      if (began !== epoch) return item;
      store(id, item);
      receivePosts([item]);
      return item;
    });
  },

  /** Starts a load unless one is running; failures are silent. */
  prefetch(id: string): void {
    if (loads.isRunning(id)) return;
    postCache.load(id).catch(() => {});
  },

  /** Replaces a held entry with `change(item)`, which also renews its age. */
  patch(id: string, change: (item: FeedItem) => FeedItem): void {
    const entry = entries.get(id);
    if (entry) store(id, change(entry.item));
  },

  remove(id: string): void {
    entries.delete(id);
  },

  /** Forgets everything, including the viewer's flags of the previous account. */
  clear(): void {
    epoch += 1;
    entries.clear();
    loads.clear();
  },
};

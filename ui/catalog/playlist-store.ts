import { endpoints, request } from '../core/api/index.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { errorText, isFresh, sameData } from '../core/lib/store-data.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { createPersistedStore } from '../core/stores/persist.ts';
import { countOf, idOf, isRecord, listOf, recordOf, textOf } from '../core/lib/fields.ts';
import { readVeltoTrack } from './catalog-read.ts';
import type { VeltoTrack } from './music-records.ts';

export const PLAYLIST_CACHE_KEY = 'velto-playlist-cache';

export type PlaylistVisibility = 'public' | 'unlisted' | 'private';

/** An element of the user's list (also of discover, search and profile lists). */
export interface PlaylistSummary {
  id: string;
  /** "" when the service sent none. */
  name: string;
  description: string | null;
  visibility: PlaylistVisibility | null;
  image_url: string | null;
  track_count: number | null;
  item_count: number | null;
  owner: { username: string | null; display_name: string | null; avatar_url: string | null } | null;
}

export interface PlaylistItem {
  id: string;
  /** Null when the track is gone or unreadable. */
  track: VeltoTrack | null;
}

export interface PlaylistDetail extends PlaylistSummary {
  owner_id: string | null;
  items: PlaylistItem[];
  pagination: { hasMore: boolean; nextCursor: string | null };
}

export interface PlaylistDetailEntry {
  playlist: PlaylistDetail;
  loadedAt: number;
}

export interface PlaylistState {
  myPlaylists: PlaylistSummary[];
  myPlaylistsLoadedAt: number | null;
  myPlaylistsNextCursor: string | null;
  myPlaylistsHasMore: boolean;
  isLoadingMyPlaylists: boolean;
  isRefreshingMyPlaylists: boolean;
  isLoadingMoreMyPlaylists: boolean;
  myPlaylistsError: string | null;
  detailsById: Record<string, PlaylistDetailEntry>;
  loadingIds: Record<string, boolean>;
  refreshingIds: Record<string, boolean>;
  loadingMoreIds: Record<string, boolean>;
  errorsById: Record<string, string>;

  /** Loads the first page of the user's list unless (without force) a non-empty list is fresh. Never throws. */
  loadMyPlaylists: (force?: boolean) => Promise<void>;
  loadMoreMyPlaylists: () => Promise<void>;
  /** Loads the first items page of one playlist unless (without force) the held one is fresh. Never throws. */
  loadPlaylist: (id: string, force?: boolean) => Promise<void>;
  loadMoreItems: (id: string) => Promise<void>;
  /** The call's error reaches the caller; the store changes only on success. */
  removeItem: (id: string, itemId: string) => Promise<void>;
  /** The call's error reaches the caller; the store changes only on success. */
  deletePlaylist: (id: string) => Promise<void>;
  reset: () => void;
}

export const PAGE_SIZE = 30;
export const MY_PLAYLISTS_FRESH_MS = 120_000;
export const PLAYLIST_FRESH_MS = 90_000;

type Operations = 'loadMyPlaylists' | 'loadMoreMyPlaylists' | 'loadPlaylist' | 'loadMoreItems' | 'removeItem' | 'deletePlaylist' | 'reset';
type PersistedPlaylistFields = 'myPlaylists' | 'myPlaylistsLoadedAt' | 'myPlaylistsNextCursor' | 'myPlaylistsHasMore';

export function initialPlaylistState(): Omit<PlaylistState, Operations> {
  return {
    myPlaylists: [],
    myPlaylistsLoadedAt: null,
    myPlaylistsNextCursor: null,
    myPlaylistsHasMore: false,
    isLoadingMyPlaylists: false,
    isRefreshingMyPlaylists: false,
    isLoadingMoreMyPlaylists: false,
    myPlaylistsError: null,
    detailsById: {},
    loadingIds: {},
    refreshingIds: {},
    loadingMoreIds: {},
    errorsById: {},
  };
}

const VISIBILITIES: readonly PlaylistVisibility[] = ['public', 'unlisted', 'private'];

/** A playlist summary, or null when it has no id; a missing name reads as the empty text. */
export function readPlaylistSummary(value: unknown): PlaylistSummary | null {
  const fields = recordOf(value);
  const id = fields ? idOf(fields.id) : null;
  if (!fields || !id) return null;
  const owner = recordOf(fields.owner);
  const visibility = VISIBILITIES.find((entry) => entry === fields.visibility) ?? null;
  return {
    id,
    name: textOf(fields.name) ?? '',
    description: textOf(fields.description),
    visibility,
    image_url: textOf(fields.image_url),
    track_count: countOf(fields.track_count),
    item_count: countOf(fields.item_count),
    owner: owner ? { username: textOf(owner.username), display_name: textOf(owner.display_name), avatar_url: textOf(owner.avatar_url) } : null,
  };
}

function readSummaries(value: unknown): PlaylistSummary[] {
  return listOf(value, readPlaylistSummary);
}

function readPagination(value: unknown): { nextCursor: string | null; hasMore: boolean } {
  const pagination = isRecord(value) ? value : {};
  return {
    nextCursor: typeof pagination.nextCursor === 'string' && pagination.nextCursor !== '' ? pagination.nextCursor : null,
    hasMore: pagination.hasMore === true,
  };
}

/** The `playlist` of a detail answer; items without an id are dropped, a track that is not an object becomes null. */
export function readPlaylistDetail(answer: unknown): PlaylistDetail {
  const raw = isRecord(answer) ? answer.playlist : undefined;
  const summary = readPlaylistSummary(raw);
  if (!summary || !isRecord(raw)) throw new Error(LOAD_PLAYLIST_FAILED);
  const items = listOf(raw.items, (item): PlaylistItem | null => {
    const id = idOf(item.id);
    const track = recordOf(item.track);
    return id ? { id, track: track ? readVeltoTrack(track) : null } : null;
  });
  return { ...summary, owner_id: idOf(raw.owner_id), items, pagination: readPagination(raw.pagination) };
}

export const LOAD_PLAYLISTS_FAILED = 'Couldnt load playlists';
export const LOAD_MORE_PLAYLISTS_FAILED = 'Couldnt load more playlists';
export const LOAD_PLAYLIST_FAILED = 'Couldnt load playlist';
export const LOAD_MORE_TRACKS_FAILED = 'Couldnt load more tracks';

function without<V>(map: Record<string, V>, key: string): Record<string, V> {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

function lowered(count: number | null): number | null {
  return count === null ? null : Math.max(0, count - 1);
}

/** Loads remember `playlistGeneration.current()` and drop their answer when a reset came between. */
export const playlistGeneration = createGeneration();

/** Playlists deleted during this account's visit: answers that began before the delete do not bring them back. */
const deletedIds = new Set<string>();

export const usePlaylistStore = createPersistedStore<PlaylistState, PersistedPlaylistFields>(
  {
    key: PLAYLIST_CACHE_KEY,
    fields: ['myPlaylists', 'myPlaylistsLoadedAt', 'myPlaylistsNextCursor', 'myPlaylistsHasMore'],
    accept: (stored) => {
      const raw = stored.myPlaylists;
      // A list that is not an array, or holds anything but playlists, is not trusted at all.
      const list = Array.isArray(raw) && raw.every((entry) => readPlaylistSummary(entry) !== null) ? readSummaries(raw) : [];
      const loadedAt = typeof stored.myPlaylistsLoadedAt === 'number' && Number.isFinite(stored.myPlaylistsLoadedAt) ? stored.myPlaylistsLoadedAt : null;
      return {
        myPlaylists: list,
        myPlaylistsLoadedAt: list.length > 0 ? loadedAt : null,
        myPlaylistsNextCursor: typeof stored.myPlaylistsNextCursor === 'string' ? stored.myPlaylistsNextCursor : null,
        myPlaylistsHasMore: stored.myPlaylistsHasMore === true,
      };
    },
  },
  (set, get) => ({
    ...initialPlaylistState(),

    async loadMyPlaylists(force = false) {
      const state = get();
      if (state.isLoadingMyPlaylists || state.isRefreshingMyPlaylists) return;
      if (!force && state.myPlaylists.length > 0 && isFresh(state.myPlaylistsLoadedAt, MY_PLAYLISTS_FRESH_MS)) return;
      const token = playlistGeneration.current();
      const shown = state.myPlaylists.length > 0;
      set(shown ? { isRefreshingMyPlaylists: true, myPlaylistsError: null } : { isLoadingMyPlaylists: true, myPlaylistsError: null });
      try {
        const answer = await request<unknown>(endpoints.myPlaylists, { query: { limit: PAGE_SIZE } });
        if (!playlistGeneration.isCurrent(token)) return;
        const result = isRecord(answer) ? answer : {};
        const list = readSummaries(result.playlists).filter((p) => !deletedIds.has(p.id));
        const { nextCursor, hasMore } = readPagination(result.pagination);
        set((s) => ({
          myPlaylists: sameData(s.myPlaylists, list) ? s.myPlaylists : list,
          myPlaylistsNextCursor: nextCursor,
          myPlaylistsHasMore: hasMore,
          myPlaylistsLoadedAt: Date.now(),
          myPlaylistsError: null,
          isLoadingMyPlaylists: false,
          isRefreshingMyPlaylists: false,
        }));
      } catch (error) {
        if (!playlistGeneration.isCurrent(token)) return;
        set({ myPlaylistsError: errorText(error, LOAD_PLAYLISTS_FAILED), isLoadingMyPlaylists: false, isRefreshingMyPlaylists: false });
      }
    },

    async loadMoreMyPlaylists() {
      const state = get();
      const cursor = state.myPlaylistsNextCursor;
      if (!state.myPlaylistsHasMore || !cursor || state.isLoadingMoreMyPlaylists || state.isLoadingMyPlaylists) return;
      const token = playlistGeneration.current();
      set({ isLoadingMoreMyPlaylists: true });
      try {
        const answer = await request<unknown>(endpoints.myPlaylists, { query: { limit: PAGE_SIZE, cursor } });
        if (!playlistGeneration.isCurrent(token)) return;
        const result = isRecord(answer) ? answer : {};
        const page = readSummaries(result.playlists);
        const { nextCursor, hasMore } = readPagination(result.pagination);
        set((s) => {
          const held = new Set(s.myPlaylists.map((p) => p.id));
          const added = page.filter((p) => !held.has(p.id) && !deletedIds.has(p.id));
          return {
            myPlaylists: added.length > 0 ? [...s.myPlaylists, ...added] : s.myPlaylists,
            myPlaylistsNextCursor: nextCursor,
            myPlaylistsHasMore: hasMore,
            myPlaylistsLoadedAt: Date.now(),
            isLoadingMoreMyPlaylists: false,
          };
        });
      } catch (error) {
        if (!playlistGeneration.isCurrent(token)) return;
        set({ myPlaylistsError: errorText(error, LOAD_MORE_PLAYLISTS_FAILED), isLoadingMoreMyPlaylists: false });
      }
    },

    async loadPlaylist(id, force = false) {
      const state = get();
      if (state.loadingIds[id] || state.refreshingIds[id]) return;
      const held = state.detailsById[id];
      if (!force && held && isFresh(held.loadedAt, PLAYLIST_FRESH_MS)) return;
      const token = playlistGeneration.current();
      set((s) => ({
        loadingIds: held ? s.loadingIds : { ...s.loadingIds, [id]: true },
        refreshingIds: held ? { ...s.refreshingIds, [id]: true } : s.refreshingIds,
        errorsById: without(s.errorsById, id),
      }));
      const clearFlags = (s: PlaylistState) => ({ loadingIds: without(s.loadingIds, id), refreshingIds: without(s.refreshingIds, id) });
      try {
        const answer = await request<unknown>(endpoints.playlist(id), { query: { limit: PAGE_SIZE } });
        if (!playlistGeneration.isCurrent(token)) return;
        if (deletedIds.has(id)) {
          set(clearFlags);
          return;
        }
        const detail = readPlaylistDetail(answer);
        set((s) => {
          const current = s.detailsById[id];
          const playlist = current && sameData(current.playlist, detail) ? current.playlist : detail;
          return { ...clearFlags(s), detailsById: { ...s.detailsById, [id]: { playlist, loadedAt: Date.now() } } };
        });
      } catch (error) {
        if (!playlistGeneration.isCurrent(token)) return;
        set((s) => ({ ...clearFlags(s), errorsById: { ...s.errorsById, [id]: errorText(error, LOAD_PLAYLIST_FAILED) } }));
      }
    },

    async loadMoreItems(id) {
      const state = get();
      const held = state.detailsById[id];
      const cursor = held?.playlist.pagination?.nextCursor;
      if (!held || state.loadingMoreIds[id] || !held.playlist.pagination?.hasMore || !cursor) return;
      const token = playlistGeneration.current();
      set((s) => ({ loadingMoreIds: { ...s.loadingMoreIds, [id]: true } }));
      try {
        const answer = await request<unknown>(endpoints.playlist(id), { query: { limit: PAGE_SIZE, cursor } });
        if (!playlistGeneration.isCurrent(token)) return;
        const detail = readPlaylistDetail(answer);
        set((s) => {
          const current = s.detailsById[id];
          // The playlist was deleted (or the store reset) while the page was on its way.
          if (!current || deletedIds.has(id)) return { loadingMoreIds: without(s.loadingMoreIds, id) };
          const heldIds = new Set(current.playlist.items.map((item) => item.id));
          const items = [...current.playlist.items, ...detail.items.filter((item) => !heldIds.has(item.id))];
          // The held owner when it is the same, so rows that show it need not render again.
          const owner = sameData(current.playlist.owner, detail.owner) ? current.playlist.owner : detail.owner;
          return {
            detailsById: { ...s.detailsById, [id]: { playlist: { ...detail, owner, items }, loadedAt: Date.now() } },
            loadingMoreIds: without(s.loadingMoreIds, id),
          };
        });
      } catch (error) {
        if (!playlistGeneration.isCurrent(token)) return;
        set((s) => ({
          loadingMoreIds: without(s.loadingMoreIds, id),
          errorsById: { ...s.errorsById, [id]: errorText(error, LOAD_MORE_TRACKS_FAILED) },
        }));
      }
    },

    async removeItem(id, itemId) {
      const token = playlistGeneration.current();
      await request(endpoints.playlistItemDelete(id, itemId));
      if (!playlistGeneration.isCurrent(token)) return;
      set((s) => {
        const myPlaylists = s.myPlaylists.some((p) => p.id === id && typeof p.track_count === 'number')
          ? s.myPlaylists.map((p) => (p.id === id ? { ...p, track_count: lowered(p.track_count) } : p))
          : s.myPlaylists;
        const current = s.detailsById[id];
        if (!current) return { myPlaylists };
        const items = current.playlist.items.filter((item) => item.id !== itemId);
        const playlist = { ...current.playlist, items, track_count: lowered(current.playlist.track_count) ?? items.length };
        return { myPlaylists, detailsById: { ...s.detailsById, [id]: { playlist, loadedAt: Date.now() } } };
      });
    },

    async deletePlaylist(id) {
      const token = playlistGeneration.current();
      await request(endpoints.playlistDelete(id));
      if (!playlistGeneration.isCurrent(token)) return;
      deletedIds.add(id);
      set((s) => ({
        detailsById: without(s.detailsById, id),
        errorsById: without(s.errorsById, id),
        loadingIds: without(s.loadingIds, id),
        refreshingIds: without(s.refreshingIds, id),
        myPlaylists: s.myPlaylists.filter((p) => p.id !== id),
        myPlaylistsLoadedAt: Date.now(),
      }));
    },

    reset() {
      playlistGeneration.bump();
      deletedIds.clear();
      set(initialPlaylistState());
    },
  }),
);

registerAccountStore('playlist', { reset: () => usePlaylistStore.getState().reset() });

import { createGeneration } from '../core/lib/generation.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { createPersistedStore } from '../core/stores/persist.ts';

export const PLAYLIST_CACHE_KEY = 'velto-playlist-cache';

export type PlaylistVisibility = 'public' | 'unlisted' | 'private';

/** An element of the user's list (also of discover, search and profile lists). */
export interface PlaylistSummary {
  id: string;
  name: string;
  description?: string | null;
  visibility?: PlaylistVisibility;
  image_url?: string | null;
  track_count?: number;
  item_count?: number;
  owner?: { username?: string; display_name?: string | null; avatar_url?: string | null };
}

export interface PlaylistItem {
  id: string;
  track: Record<string, unknown> | null;
}

export interface PlaylistDetail extends PlaylistSummary {
  owner_id?: string;
  items: PlaylistItem[];
  pagination?: { hasMore: boolean; nextCursor: string | null };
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

  reset: () => void;
}

type PersistedPlaylistFields = 'myPlaylists' | 'myPlaylistsLoadedAt' | 'myPlaylistsNextCursor' | 'myPlaylistsHasMore';

export function initialPlaylistState(): Omit<PlaylistState, 'reset'> {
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

/** Loads remember `playlistGeneration.current()` and drop their answer when a reset came between. */
export const playlistGeneration = createGeneration();

export const usePlaylistStore = createPersistedStore<PlaylistState, PersistedPlaylistFields>(
  {
    key: PLAYLIST_CACHE_KEY,
    fields: ['myPlaylists', 'myPlaylistsLoadedAt', 'myPlaylistsNextCursor', 'myPlaylistsHasMore'],
    accept: (stored) => {
      const list = Array.isArray(stored.myPlaylists) ? (stored.myPlaylists as PlaylistSummary[]) : [];
      return {
        myPlaylists: list,
        myPlaylistsLoadedAt: typeof stored.myPlaylistsLoadedAt === 'number' ? stored.myPlaylistsLoadedAt : null,
        myPlaylistsNextCursor: typeof stored.myPlaylistsNextCursor === 'string' ? stored.myPlaylistsNextCursor : null,
        myPlaylistsHasMore: stored.myPlaylistsHasMore === true,
      };
    },
  },
  (set) => ({
    ...initialPlaylistState(),
    reset() {
      playlistGeneration.bump();
      set(initialPlaylistState());
    },
  }),
);

registerAccountStore('playlist', { reset: () => usePlaylistStore.getState().reset() });

import { create } from 'zustand';
import { endpoints, requestPaged, type Endpoint, type QueryValue } from '../core/api/index.ts';
import { errorMessageOf } from '../core/errors/reports.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { isFresh, keepIfSame } from '../core/lib/store-data.ts';
import { registerSignOutClear } from '../core/session/account-stores.ts';
import { isRecord } from '../core/lib/record.ts';

/** A song, album or artist of the library lists, as the service sends it. */
export interface LibraryEntry {
  id: string;
  name?: string | null;
  artwork_url?: string | null;
  image_url?: string | null;
  artist_name?: string | null;
  source?: string | null;
  source_id?: string | null;
}

export type LibraryFilter = 'songs' | 'albums' | 'artists';

export const FILTERS: ReadonlyArray<{ key: LibraryFilter; label: string }> = [
  { key: 'songs', label: 'Songs' },
  { key: 'albums', label: 'Albums' },
  { key: 'artists', label: 'Artists' },
];

/** A filter from the address; anything unknown means songs. */
export function filterOf(value: string | null | undefined): LibraryFilter {
  return value === 'albums' || value === 'artists' ? value : 'songs';
}

export const MY_MUSIC_FRESH_MS = 90_000;
export const TRENDING_FRESH_MS = 180_000;
export const MY_MUSIC_LIMIT = 12;
export const TRENDING_LIMIT = 8;
export const BROWSE_LIMIT = 20;
export const TRENDING_WINDOW_DAYS = 14;

/**
 * The query keys of a next cursor: a cursor that is the JSON text of an object goes as its
 * `cursorScore`, `cursorCreatedAt` and `cursorId`; anything else (a date text, a number, "null")
 * goes whole as `cursorCreatedAt`.
 */
export function cursorQuery(cursor: string | null | undefined): Record<string, QueryValue> {
  if (!cursor) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(cursor);
  } catch {
    parsed = undefined;
  }
  if (!isRecord(parsed)) return { cursorCreatedAt: cursor };
  const field = (value: unknown): QueryValue => (typeof value === 'string' || typeof value === 'number' ? value : undefined);
  return { cursorScore: field(parsed.cursorScore), cursorCreatedAt: field(parsed.cursorCreatedAt), cursorId: field(parsed.cursorId) };
}

/** Only Apple Music entries with an id are shown anywhere in the library. */
function appleOnly(value: unknown): LibraryEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter((e): e is LibraryEntry => isRecord(e) && typeof e.id === 'string' && e.id !== '' && e.source === 'apple_music');
}

export interface LibraryPage {
  items: LibraryEntry[];
  nextCursor: string | null;
  hasMore: boolean;
}

async function listPage(endpoint: Endpoint, resultKey: string, query: Record<string, QueryValue>, cursor?: string | null): Promise<LibraryPage> {
  const { result, pagination } = await requestPaged<unknown>(endpoint, { query: { ...query, ...cursorQuery(cursor) } });
  return {
    items: appleOnly(isRecord(result) ? result[resultKey] : undefined),
    nextCursor: pagination?.nextCursor ?? null,
    hasMore: pagination?.hasMore === true,
  };
}

const LIBRARY_CALLS: Record<LibraryFilter, Endpoint> = {
  songs: endpoints.librarySongs,
  albums: endpoints.libraryAlbums,
  artists: endpoints.libraryArtists,
};

/** One page of what is trending among Apple Music songs, albums or artists. */
export function trendingPage(filter: LibraryFilter, limit: number, cursor?: string | null): Promise<LibraryPage> {
  return listPage(LIBRARY_CALLS[filter], filter, { limit, windowDays: TRENDING_WINDOW_DAYS }, cursor);
}

function mySongs(endpoint: Endpoint): Promise<LibraryPage> {
  return listPage(endpoint, 'songs', { type: 'songs', limit: MY_MUSIC_LIMIT });
}

export interface AppleMusicState {
  likedSongs: LibraryEntry[];
  savedSongs: LibraryEntry[];
  musicLoadedAt: number | null;
  isLoadingMusic: boolean;
  musicError: string | null;
  trendingSongs: LibraryEntry[];
  trendingAlbums: LibraryEntry[];
  trendingArtists: LibraryEntry[];
  trendingLoadedAt: number | null;
  isLoadingTrending: boolean;
  trendingError: string | null;
  loadMyMusic: (force?: boolean) => Promise<void>;
  loadTrendingPreview: (force?: boolean) => Promise<void>;
  /** Sign-out: the saved and liked lists belong to the account that left; trending stays. */
  forgetAccount: () => void;
}

/** Answers to the user's songs that began before a sign-out are dropped. */
const accountGeneration = createGeneration();

export const useAppleMusicStore = create<AppleMusicState>()((set, get) => ({
  likedSongs: [],
  savedSongs: [],
  musicLoadedAt: null,
  isLoadingMusic: false,
  musicError: null,
  trendingSongs: [],
  trendingAlbums: [],
  trendingArtists: [],
  trendingLoadedAt: null,
  isLoadingTrending: false,
  trendingError: null,

  async loadMyMusic(force = false) {
    const s = get();
    if (s.isLoadingMusic) return;
    if (!force && isFresh(s.musicLoadedAt, MY_MUSIC_FRESH_MS) && (s.likedSongs.length > 0 || s.savedSongs.length > 0)) return;
    const token = accountGeneration.current();
    set({ isLoadingMusic: true, musicError: null });
    try {
      const [liked, saved] = await Promise.all([mySongs(endpoints.likedSongs), mySongs(endpoints.savedSongs)]);
      if (!accountGeneration.isCurrent(token)) return;
      set((current) => ({
        likedSongs: keepIfSame(current.likedSongs, liked.items),
        savedSongs: keepIfSame(current.savedSongs, saved.items),
        musicLoadedAt: Date.now(),
        isLoadingMusic: false,
        musicError: null,
      }));
    } catch (error) {
      if (!accountGeneration.isCurrent(token)) return;
      set({ isLoadingMusic: false, musicError: errorMessageOf(error) ?? 'Couldnt load your music' });
    }
  },

  async loadTrendingPreview(force = false) {
    const s = get();
    if (s.isLoadingTrending) return;
    if (!force && isFresh(s.trendingLoadedAt, TRENDING_FRESH_MS) && s.trendingSongs.length > 0) return;
    set({ isLoadingTrending: true, trendingError: null });
    try {
      const [songs, albums, artists] = await Promise.all([
        trendingPage('songs', TRENDING_LIMIT),
        trendingPage('albums', TRENDING_LIMIT),
        trendingPage('artists', TRENDING_LIMIT),
      ]);
      set((current) => ({
        trendingSongs: keepIfSame(current.trendingSongs, songs.items),
        trendingAlbums: keepIfSame(current.trendingAlbums, albums.items),
        trendingArtists: keepIfSame(current.trendingArtists, artists.items),
        trendingLoadedAt: Date.now(),
        isLoadingTrending: false,
        trendingError: null,
      }));
    } catch (error) {
      set({ isLoadingTrending: false, trendingError: errorMessageOf(error) ?? 'Couldnt load trending' });
    }
  },

  forgetAccount() {
    accountGeneration.bump();
    set({ likedSongs: [], savedSongs: [], musicLoadedAt: null, isLoadingMusic: false, musicError: null });
  },
}));

registerSignOutClear('apple-music', () => useAppleMusicStore.getState().forgetAccount());

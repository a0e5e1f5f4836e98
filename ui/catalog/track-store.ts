import { create } from 'zustand';
import { endpoints, isApiError, request, type Endpoint } from '../core/api/index.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { createOptimistic } from '../core/lib/optimistic.ts';
import { isFresh, sameData } from '../core/lib/store-data.ts';
import { registerSignOutClear } from '../core/session/account-stores.ts';
import type { CatalogSong, VeltoTrack } from './music-records.ts';
import { readCatalogSong, readVeltoTrack } from './catalog-read.ts';
import { flagOf, idOf, isRecord, recordOf, textOf } from '../core/lib/fields.ts';

/** A loaded track detail counts as fresh for 90 seconds. */
export const TRACK_FRESH_MS = 90_000;
export const TRACK_LOAD_FAILED_TEXT = 'Couldnt load track';

export type TrackKind = 'velto' | 'apple';

export interface TrackViewer {
  isLiked?: boolean;
  isSaved?: boolean;
}

export interface VeltoTrackDetail {
  track: VeltoTrack;
  viewer?: TrackViewer | null;
}

export interface CatalogTrackDetail {
  track: CatalogSong;
  artist?: { name?: string | null; source_id?: string | null } | null;
  album?: { name?: string | null; source_id?: string | null; release_date?: string | null } | null;
  viewer?: TrackViewer | null;
}

export type TrackEntry =
  | { kind: 'velto'; key: string; detail: VeltoTrackDetail; loadedAt: number }
  | { kind: 'apple'; key: string; detail: CatalogTrackDetail; loadedAt: number };

export interface TrackState {
  byKey: Record<string, TrackEntry>;
  loadingKeys: Record<string, boolean>;
  refreshingKeys: Record<string, boolean>;
  errorsByKey: Record<string, string | null>;
  /** Keys the service answered as not found: trying again cannot help. */
  missingKeys: Record<string, boolean>;

  /** Loads a velto track's detail unless a load for it runs or (without force) the held one is fresh. Never throws. */
  loadVelto: (id: string, force?: boolean) => Promise<void>;
  /** Loads a catalogue song by its outside id, under the kind `apple` whatever its source. Never throws. */
  loadApple: (sourceId: string, force?: boolean) => Promise<void>;
  toggleLike: (kind: TrackKind, id: string) => void;
  toggleSave: (kind: TrackKind, id: string) => void;
  /** Sign-out: keeps the tracks but drops the viewer's like and save flags and makes every entry stale. */
  forgetViewer: () => void;
  reset: () => void;
}

export function trackKey(kind: TrackKind, id: string): string {
  return `${kind}:${id}`;
}

function emptyMaps() {
  return { byKey: {}, loadingKeys: {}, refreshingKeys: {}, errorsByKey: {}, missingKeys: {} };
}

function without<V>(map: Record<string, V>, key: string): Record<string, V> {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

/** A detail whose track lacks its id is dropped, never half-kept. */
function readDetail(kind: TrackKind, value: unknown): VeltoTrackDetail | CatalogTrackDetail {
  const fields = recordOf(value);
  const trackFields = fields ? recordOf(fields.track) : null;
  const track = trackFields ? (kind === 'velto' ? readVeltoTrack(trackFields) : readCatalogSong(trackFields)) : null;
  if (!fields || !track) throw new Error(TRACK_LOAD_FAILED_TEXT);
  const viewer = recordOf(fields.viewer);
  const artist = recordOf(fields.artist);
  const album = recordOf(fields.album);
  return {
    track,
    viewer: viewer ? { isLiked: flagOf(viewer.isLiked), isSaved: flagOf(viewer.isSaved) } : null,
    artist: artist ? { name: textOf(artist.name), source_id: idOf(artist.source_id) } : null,
    album: album ? { name: textOf(album.name), source_id: idOf(album.source_id), release_date: textOf(album.release_date) } : null,
  } as VeltoTrackDetail | CatalogTrackDetail;
}

function isNotFound(error: unknown): boolean {
  return isApiError(error) && (error.status === 404 || (error.code ?? '').endsWith('NOT_FOUND'));
}

function failureText(error: unknown): string {
  const message = error instanceof Error ? error.message : isRecord(error) && typeof error.message === 'string' ? error.message : '';
  return message || TRACK_LOAD_FAILED_TEXT;
}

type Flag = 'isLiked' | 'isSaved';
type Counter = 'like_count' | 'save_count';

const FLAG_CALLS: Record<Flag, Record<TrackKind, { on: (id: string) => Endpoint; off: (id: string) => Endpoint }>> = {
  isLiked: {
    velto: { on: endpoints.veltoTrackLike, off: endpoints.veltoTrackUnlike },
    apple: { on: endpoints.catalogTrackLike, off: endpoints.catalogTrackUnlike },
  },
  isSaved: {
    velto: { on: endpoints.veltoTrackSave, off: endpoints.veltoTrackUnsave },
    apple: { on: endpoints.catalogTrackSave, off: endpoints.catalogTrackUnsave },
  },
};

const COUNTERS: Record<Flag, Counter> = { isLiked: 'like_count', isSaved: 'save_count' };

const loads = createOneLoadPerKey<string>();
const generation = createGeneration();
const flips = createOptimistic<string, boolean>();

function flagKey(flag: Flag, key: string): string {
  return `${flag}:${key}`;
}

/** The detail with `flag` set to `value`, its counter moved one step when the flag changes. */
function withFlag<D extends VeltoTrackDetail | CatalogTrackDetail>(detail: D, flag: Flag, value: boolean): D {
  const viewer = detail.viewer ?? {};
  if ((viewer[flag] === true) === value) return detail;
  const counter = COUNTERS[flag];
  const count = typeof detail.track[counter] === 'number' ? (detail.track[counter] as number) : 0;
  return { ...detail, viewer: { ...viewer, [flag]: value }, track: { ...detail.track, [counter]: Math.max(0, count + (value ? 1 : -1)) } };
}

/**
 * A reload that lands while a like or save call is still out keeps the person's pending choice:
 * the answer may have been read before the call reached the service. What the answer says becomes
 * the value a failed call rolls back to.
 */
function keepPendingFlags<D extends VeltoTrackDetail | CatalogTrackDetail>(key: string, detail: D): D {
  let kept = detail;
  for (const flag of Object.keys(COUNTERS) as Flag[]) {
    const pending = flips.pendingValue(flagKey(flag, key));
    if (pending === undefined) continue;
    flips.confirm(flagKey(flag, key), detail.viewer?.[flag] === true);
    kept = withFlag(kept, flag, pending);
  }
  return kept;
}

export const useTrackStore = create<TrackState>()((set, get) => {
  async function load(kind: TrackKind, id: string, force: boolean): Promise<void> {
    const key = trackKey(kind, id);
    const state = get();
    if (loads.isRunning(key) || state.loadingKeys[key] || state.refreshingKeys[key]) return;
    const held = state.byKey[key];
    const sameKind = held !== undefined && held.kind === kind;
    if (!force && sameKind && isFresh(held.loadedAt, TRACK_FRESH_MS)) return;
    set((s) => ({
      loadingKeys: sameKind ? s.loadingKeys : { ...s.loadingKeys, [key]: true },
      refreshingKeys: sameKind ? { ...s.refreshingKeys, [key]: true } : s.refreshingKeys,
      errorsByKey: { ...s.errorsByKey, [key]: null },
    }));
    const token = generation.current();
    await loads.run(key, async () => {
      try {
        const answer = await request(kind === 'velto' ? endpoints.veltoTrack(id) : endpoints.appleTrack(id));
        if (!generation.isCurrent(token)) return;
        const detail = keepPendingFlags(key, readDetail(kind, answer));
        set((s) => {
          const current = s.byKey[key];
          const now = Date.now();
          const entry: TrackEntry =
            current && current.kind === kind && sameData(current.detail, detail)
              ? { ...current, loadedAt: now }
              : ({ kind, key, detail, loadedAt: now } as TrackEntry);
          return {
            byKey: { ...s.byKey, [key]: entry },
            loadingKeys: without(s.loadingKeys, key),
            refreshingKeys: without(s.refreshingKeys, key),
          };
        });
      } catch (error) {
        if (!generation.isCurrent(token)) return;
        set((s) => ({
          loadingKeys: without(s.loadingKeys, key),
          refreshingKeys: without(s.refreshingKeys, key),
          errorsByKey: { ...s.errorsByKey, [key]: failureText(error) },
          missingKeys: isNotFound(error) ? { ...s.missingKeys, [key]: true } : without(s.missingKeys, key),
        }));
      }
    });
  }

  /** Writes the flag, moving its counter one step only when the flag actually changes. */
  function applyFlag(key: string, flag: Flag, value: boolean): void {
    set((s) => {
      const entry = s.byKey[key];
      if (!entry) return s;
      const detail = withFlag(entry.detail, flag, value);
      if (detail === entry.detail) return s;
      return { byKey: { ...s.byKey, [key]: { ...entry, detail } as TrackEntry } };
    });
  }

  function toggleFlag(kind: TrackKind, id: string, flag: Flag): void {
    const key = trackKey(kind, id);
    const entry = get().byKey[key];
    if (!entry) return;
    const from = entry.detail.viewer?.[flag] === true;
    const to = !from;
    // Catalogue songs are liked and saved by the service's own id, not the outside id of the page.
    const serviceId = kind === 'apple' ? entry.detail.track.id : id;
    const call = FLAG_CALLS[flag][kind];
    void flips.change(flagKey(flag, key), {
      from,
      to,
      apply: (value) => applyFlag(key, flag, value),
      send: () => request(to ? call.on(serviceId) : call.off(serviceId)),
    });
  }

  return {
    ...emptyMaps(),
    loadVelto: (id, force = false) => load('velto', id, force),
    loadApple: (sourceId, force = false) => load('apple', sourceId, force),
    toggleLike: (kind, id) => toggleFlag(kind, id, 'isLiked'),
    toggleSave: (kind, id) => toggleFlag(kind, id, 'isSaved'),
    forgetViewer: () => {
      // Answers on their way belong to the account that left.
      generation.bump();
      loads.clear();
      flips.clear();
      set((s) => ({
        byKey: Object.fromEntries(
          Object.entries(s.byKey).map(([key, entry]) => [key, { ...entry, detail: { ...entry.detail, viewer: {} }, loadedAt: 0 } as TrackEntry]),
        ),
        loadingKeys: {},
        refreshingKeys: {},
      }));
    },
    reset: () => {
      generation.bump();
      loads.clear();
      flips.clear();
      set(emptyMaps());
    },
  };
});

/** The entry of one cache key; redraws only when that entry changes. */
export function useTrackEntry(kind: TrackKind, id: string): TrackEntry | undefined {
  return useTrackStore((s) => s.byKey[trackKey(kind, id)]);
}

registerSignOutClear('track', () => useTrackStore.getState().forgetViewer());

/**
 * Albums and artists of the outside catalogue and velto releases, keyed by the id of their address.
 * Every opening of a page loads its record again and starts from nothing (no record, mark or error of
 * an earlier visit shows); one load per record runs at a time, a second opening joins it; an answer
 * lands under its own id only, so a page showing another id never meets it. Marks and follows show
 * at once and roll back to what the service confirmed.
 */
import { useLayoutEffect } from 'react';
import { create } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { endpoints, request, type Endpoint } from '../core/api/index.ts';
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { createOptimistic } from '../core/lib/optimistic.ts';
import { errorText } from '../core/lib/store-data.ts';
import { registerSignOutClear } from '../core/session/account-stores.ts';
import { ALBUM_FAILED, ARTIST_FAILED, RELEASE_FAILED, loadAlbum, loadArtist, loadArtistWithDiscography, loadRelease } from './music-pages.ts';
import type { AlbumDetail, ArtistDetail, ReleaseDetail } from './music-records.ts';

export interface RecordEntry<T> {
  record: T | null;
  loading: boolean;
  error: string | null;
}

interface Records {
  album: AlbumDetail;
  artist: ArtistDetail;
  release: ReleaseDetail;
}

export type MusicRecordKind = keyof Records;
export type AlbumMark = 'isLiked' | 'isSaved';

export interface MusicRecordState {
  album: Record<string, RecordEntry<AlbumDetail>>;
  artist: Record<string, RecordEntry<ArtistDetail>>;
  release: Record<string, RecordEntry<ReleaseDetail>>;
  /** Artists whose whole discography is being fetched. */
  discographyLoading: Record<string, boolean>;

  /** A page for this id opens: its record loads again from nothing (joining a load that runs). */
  open: (kind: MusicRecordKind, id: string) => Promise<void>;
  toggleAlbumMark: (sourceId: string, mark: AlbumMark) => void;
  toggleArtistFollow: (sourceId: string) => void;
  /** Fetches the artist's whole discography, keeping the artist shown; a failure shows above it. */
  loadDiscography: (sourceId: string) => Promise<void>;
  reset: () => void;
}

const LOADERS: { [K in MusicRecordKind]: { load: (id: string) => Promise<Records[K]>; failure: string } } = {
  album: { load: loadAlbum, failure: ALBUM_FAILED },
  artist: { load: loadArtist, failure: ARTIST_FAILED },
  release: { load: loadRelease, failure: RELEASE_FAILED },
};

const MARK_CALLS: Record<AlbumMark, { on: (id: string) => Endpoint; off: (id: string) => Endpoint }> = {
  isLiked: { on: endpoints.catalogAlbumLike, off: endpoints.catalogAlbumUnlike },
  isSaved: { on: endpoints.catalogAlbumSave, off: endpoints.catalogAlbumUnsave },
};

const loads = createOneLoadPerKey<string>();
const marks = createOptimistic<string, boolean>();

const EMPTY = { album: {}, artist: {}, release: {}, discographyLoading: {} };

export const useMusicRecordStore = create<MusicRecordState>()((set, get) => {
  function write<K extends MusicRecordKind>(kind: K, id: string, change: (entry: RecordEntry<Records[K]>) => RecordEntry<Records[K]>): void {
    set((s) => {
      const entries = s[kind] as Record<string, RecordEntry<Records[K]>>;
      const entry = entries[id];
      return entry ? { [kind]: { ...entries, [id]: change(entry) } } : {};
    });
  }

  async function settle<K extends MusicRecordKind>(kind: K, id: string, key: string, load: () => Promise<Records[K]>): Promise<void> {
    try {
      const record = await loads.run(key, load);
      write(kind, id, () => ({ record, loading: false, error: null }));
    } catch (error) {
      write(kind, id, (entry) => ({ ...entry, loading: false, error: errorText(error, LOADERS[kind].failure) }));
    }
  }

  /** Changes the held record of `kind` under `id` when it is still the one the change was made for. */
  function patch<K extends MusicRecordKind>(kind: K, id: string, change: (record: Records[K]) => Records[K]): void {
    write(kind, id, (entry) => (entry.record ? { ...entry, record: change(entry.record) } : entry));
  }

  return {
    ...EMPTY,

    async open(kind, id) {
      if (!id) return;
      const key = `${kind}:${id}`;
      if (!loads.isRunning(key)) set((s) => ({ [kind]: { ...s[kind], [id]: { record: null, loading: true, error: null } } }));
      await settle(kind, id, key, () => LOADERS[kind].load(id));
    },

    toggleAlbumMark(sourceId, mark) {
      // Marks go by the service's catalogue id, never the outside id of the address.
      const record = get().album[sourceId]?.record;
      const albumId = record?.album.id;
      if (!record || !albumId) return;
      const from = record.viewer[mark];
      const call = MARK_CALLS[mark];
      void marks.change(`${mark}:${albumId}`, {
        from,
        to: !from,
        apply: (value) => patch('album', sourceId, (detail) => (detail.album.id === albumId ? { ...detail, viewer: { ...detail.viewer, [mark]: value } } : detail)),
        send: () => request(!from ? call.on(albumId) : call.off(albumId)),
      });
    },

    toggleArtistFollow(sourceId) {
      const record = get().artist[sourceId]?.record;
      const artistId = record?.artist.id;
      if (!record || !artistId) return;
      const from = record.viewer.isFan;
      void marks.change(`isFan:${artistId}`, {
        from,
        to: !from,
        apply: (value) => patch('artist', sourceId, (detail) => (detail.artist.id === artistId ? { ...detail, viewer: { ...detail.viewer, isFan: value } } : detail)),
        send: () => request(!from ? endpoints.catalogArtistFollow(artistId) : endpoints.catalogArtistUnfollow(artistId)),
      });
    },

    async loadDiscography(sourceId) {
      if (!sourceId || get().discographyLoading[sourceId] || !get().artist[sourceId]) return;
      set((s) => ({ discographyLoading: { ...s.discographyLoading, [sourceId]: true } }));
      write('artist', sourceId, (entry) => ({ ...entry, loading: true, error: null }));
      await settle('artist', sourceId, `discography:${sourceId}`, () => loadArtistWithDiscography(sourceId));
      set((s) => {
        const next = { ...s.discographyLoading };
        delete next[sourceId];
        return { discographyLoading: next };
      });
    },

    reset() {
      marks.clear();
      set(EMPTY);
    },
  };
});

registerSignOutClear('music records', () => useMusicRecordStore.getState().reset());

/** The record a page shows for its route id; opening the page (and every change of id) loads it. */
export function useMusicRecord<K extends MusicRecordKind>(kind: K, id: string): RecordEntry<Records[K]> {
  // Compared field by field: the opening's own "loading" entry shows what the page already shows and
  // draws nothing again.
  const entry = useMusicRecordStore(
    useShallow((s): RecordEntry<Records[K]> => (s[kind] as Record<string, RecordEntry<Records[K]>>)[id] ?? { record: null, loading: id !== '', error: null }),
  );
  const open = useMusicRecordStore((s) => s.open);
  // A layout effect, so the request leaves in the commit that shows the page: a plain effect of a
  // navigation (a transition) waits until the browser has painted the loading text.
  useLayoutEffect(() => {
    void open(kind, id);
  }, [kind, id, open]);
  return entry;
}

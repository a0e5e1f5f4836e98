import { catalogSource, creditedArtistLine, type CatalogSong, type SourceKind, type VeltoTrack } from '../catalog/music-records.ts';

/** What the player plays and the queue holds. Screens that start playback build these. */
export interface PlayableItem {
  id: string;
  name: string;
  artistName: string | null;
  /** May still hold the "{w}x{h}" size template; displays size it themselves. */
  artworkUrl: string | null;
  /** The audio the engine plays; an item without it cannot play. */
  previewUrl: string | null;
  /** Looping video shown behind the cover (velto tracks only). */
  momentUrl: string | null;
  durationMs: number | null;
  hasLyrics: boolean;
  ownerId: string | null;
  source: SourceKind;
  sourceId: string | null;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function finiteNumber(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** A velto track as a playable item; none when the track has no audio. */
export function itemFromVeltoTrack(track: VeltoTrack): PlayableItem | null {
  const previewUrl = text(track.music_url);
  if (!previewUrl || !text(track.id)) return null;
  return {
    id: track.id,
    name: text(track.name) ?? text(track.title) ?? '',
    artistName: creditedArtistLine(track),
    artworkUrl: text(track.artwork_url),
    previewUrl,
    momentUrl: text(track.moment_url),
    durationMs: finiteNumber(track.duration_ms),
    hasLyrics: track.has_lyrics === true,
    ownerId: text(track.owner_id) ?? text(track.owner?.id),
    source: 'velto',
    sourceId: null,
  };
}

/** A catalogue song's preview as a playable item; none when the song has no preview. */
export function itemFromCatalogSong(song: CatalogSong, artistName?: string | null): PlayableItem | null {
  const previewUrl = text(song.preview_url);
  if (!previewUrl || !text(song.id)) return null;
  return {
    id: song.id,
    name: text(song.name) ?? 'Untitled',
    artistName: text(artistName),
    artworkUrl: text(song.artwork_url),
    previewUrl,
    momentUrl: null,
    durationMs: null,
    hasLyrics: false,
    ownerId: null,
    source: catalogSource(song),
    sourceId: text(song.source_id),
  };
}

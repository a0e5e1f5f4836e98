// The catalogue's records as the player's playable items: whoever holds a record builds the item.
import type { PlayableItem } from '../player/index.ts';
import { catalogSource, creditedArtistLine, type CatalogSong, type VeltoTrack } from './music-records.ts';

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

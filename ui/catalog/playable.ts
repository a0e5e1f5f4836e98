// The catalogue's records as the player's playable items: whoever holds a record builds the item.
import type { PlayableItem } from '../player/index.ts';
import { catalogSource, creditedArtistLine, type CatalogSong, type VeltoTrack } from './music-records.ts';
import { filledText, numberOf } from '../core/lib/fields.ts';

/** A velto track as a playable item; none when the track has no audio. */
export function itemFromVeltoTrack(track: VeltoTrack): PlayableItem | null {
  const previewUrl = filledText(track.music_url);
  if (!previewUrl || !filledText(track.id)) return null;
  return {
    id: track.id,
    name: filledText(track.name) ?? '',
    artistName: creditedArtistLine(track),
    artworkUrl: filledText(track.artwork_url),
    previewUrl,
    momentUrl: filledText(track.moment_url),
    durationMs: numberOf(track.duration_ms),
    hasLyrics: track.has_lyrics === true,
    ownerId: filledText(track.owner_id),
    source: 'velto',
    sourceId: null,
  };
}

/** A catalogue song's preview as a playable item; none when the song has no preview. */
export function itemFromCatalogSong(song: CatalogSong, artistName?: string | null): PlayableItem | null {
  const previewUrl = filledText(song.preview_url);
  if (!previewUrl || !filledText(song.id)) return null;
  return {
    id: song.id,
    name: filledText(song.name) ?? 'Untitled',
    artistName: filledText(artistName),
    artworkUrl: filledText(song.artwork_url),
    previewUrl,
    momentUrl: null,
    durationMs: null,
    hasLyrics: false,
    ownerId: null,
    source: catalogSource(song),
    sourceId: filledText(song.source_id),
  };
}

// Texts of playlist rows and pages.
import { trackCountText } from './music-records.ts';
import { countOf } from '../core/lib/fields.ts';

/** The count a playlist reports: `track_count`, else `item_count` (profile lists), else null. */
export function playlistCount(playlist: { track_count?: unknown; item_count?: unknown }): number | null {
  return countOf(playlist.track_count) ?? countOf(playlist.item_count);
}

/** The second line of a playlist row: "Playlist", with " · {n} tracks" when the count is known. */
export function playlistRowLine(playlist: { track_count?: unknown; item_count?: unknown }): string {
  const count = playlistCount(playlist);
  return count === null ? 'Playlist' : `Playlist · ${trackCountText(count, 'plural')}`;
}

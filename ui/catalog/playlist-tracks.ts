// Tracks of a playlist as the page shows and plays them, and the hover warm-up's choice of row.
import { sizedArtworkUrl } from '../core/meta/links.ts';
import type { PlayableItem } from '../player/index.ts';
import { itemFromVeltoTrack } from './playable.ts';
import type { ArtistName, VeltoTrack } from './music-records.ts';
import type { PlaylistDetail, PlaylistItem } from './playlist-store.ts';

function nameOf(person: Partial<ArtistName> | null | undefined): string | null {
  if (!person) return null;
  return person.display_name || person.username || null;
}

/**
 * The artist shown on a playlist row: the primary credited artist (else the first); without any
 * credited artist, the playlist owner.
 */
export function primaryArtist(track: VeltoTrack, owner?: Partial<ArtistName> | null): string | null {
  const artists = track.artists ?? [];
  if (artists.length === 0) return nameOf(owner);
  const chosen = artists.find((entry) => entry.is_primary) ?? artists[0];
  return nameOf(chosen?.artist);
}

export function trackOf(item: PlaylistItem): VeltoTrack | null {
  return item.track;
}

/** A row's playable item: the primary artist and the 300 px artwork; none without audio. */
export function playableOf(track: VeltoTrack, owner?: Partial<ArtistName> | null): PlayableItem | null {
  const item = itemFromVeltoTrack(track);
  if (!item) return null;
  return { ...item, artistName: primaryArtist(track, owner), artworkUrl: sizedArtworkUrl(track.artwork_url, 300) };
}

/** The playlist's items in order whose track exists and has audio. */
export function playableList(playlist: PlaylistDetail): PlayableItem[] {
  const out: PlayableItem[] = [];
  for (const item of playlist.items) {
    const track = trackOf(item);
    const playable = track ? playableOf(track, playlist.owner) : null;
    if (playable) out.push(playable);
  }
  return out;
}

/** Where playback of a track starts: its first occurrence in the playable list, or -1. */
export function startIndexOf(list: readonly PlayableItem[], trackId: string): number {
  return list.findIndex((item) => item.id === trackId);
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Distance from a point to a box: 0 inside, else to the nearest point of its edge. */
export function distanceToBox(x: number, y: number, box: Box): number {
  const dx = Math.max(box.left - x, 0, x - box.right);
  const dy = Math.max(box.top - y, 0, y - box.bottom);
  return Math.hypot(dx, dy);
}

export const WARM_REACH = 96;

/**
 * The same nearest box within reach over a column of boxes standing in vertical order, reading only
 * the boxes near the point: a binary search for the first box that ends at or below it, then the
 * neighbours either way while they are within reach vertically. `eligible` leaves boxes out of the
 * choice without breaking the order. Cost grows with the log of the column, not its length.
 */
export function nearestInColumn(
  x: number,
  y: number,
  count: number,
  boxAt: (index: number) => Box,
  eligible: (index: number) => boolean = () => true,
  reach = WARM_REACH,
): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (boxAt(middle).bottom < y) low = middle + 1;
    else high = middle;
  }
  let best = -1;
  let bestDistance = Infinity;
  const consider = (index: number, box: Box) => {
    if (!eligible(index)) return;
    const distance = distanceToBox(x, y, box);
    if (distance <= reach && distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  };
  for (let index = low - 1; index >= 0; index -= 1) {
    const box = boxAt(index);
    if (box.bottom < y - reach) break;
    consider(index, box);
  }
  for (let index = low; index < count; index += 1) {
    const box = boxAt(index);
    if (box.top > y + reach) break;
    consider(index, box);
  }
  return best;
}

/** The index of the nearest box within reach of the point, or -1. */
export function nearestWithin(x: number, y: number, boxes: readonly Box[], reach = WARM_REACH): number {
  let best = -1;
  let bestDistance = Infinity;
  boxes.forEach((box, index) => {
    const distance = distanceToBox(x, y, box);
    if (distance <= reach && distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

// Tracks of a playlist as the page shows and plays them, and the hover warm-up's choice of row.
import { sizedArtworkUrl } from '../core/meta/links.ts';
import type { PlayableItem } from '../player/index.ts';
import { itemFromVeltoTrack } from './playable.ts';
import type { ArtistName, VeltoTrack } from './music-records.ts';
import type { PlaylistDetail, PlaylistItem } from './playlist-store.ts';

function nameOf(person: ArtistName | null | undefined): string | null {
  if (!person) return null;
  return person.display_name || person.username || null;
}

/**
 * The artist shown on a playlist row: the primary credited artist (else the first); without any
 * credited artist, the playlist owner.
 */
export function primaryArtist(track: VeltoTrack, owner?: ArtistName | null): string | null {
  const artists = Array.isArray(track.artists) ? track.artists.filter((entry) => entry && typeof entry === 'object') : [];
  if (artists.length === 0) return nameOf(owner);
  const chosen = artists.find((entry) => entry.is_primary === true) ?? artists[0];
  return nameOf(chosen?.artist);
}

export function trackOf(item: PlaylistItem): VeltoTrack | null {
  const track = item.track as VeltoTrack | null;
  return track && typeof track.id === 'string' && track.id !== '' ? track : null;
}

/** A row's playable item: the primary artist and the 300 px artwork; none without audio. */
export function playableOf(track: VeltoTrack, owner?: ArtistName | null): PlayableItem | null {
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

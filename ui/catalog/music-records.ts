/**
 * The music records every screen reads (the velto track, the catalogue song, album and artist, the
 * velto release), the credited artist line and the addresses of albums, artists and releases.
 * Source kinds, song addresses and the outside song link come from the core's paths.
 */
import { isOutsideSource, paths, type OutsideSource } from '../core/meta/paths.ts';

export { appleMusicSongUrl, isOutsideSource, songPath as trackRoute, type OutsideSource, type SourceKind } from '../core/meta/paths.ts';

/** The source of a catalogue song; one that arrives without a source counts as Apple Music. */
export function catalogSource(song: { source?: string | null }): OutsideSource {
  return isOutsideSource(song.source) ? song.source : 'apple_music';
}

export interface ArtistName {
  display_name: string | null;
  username: string | null;
}

export interface TrackOwner extends ArtistName {
  id: string | null;
}

/** A credited artist of a velto track. */
export interface TrackCredit extends ArtistName {
  artist: ArtistName | null;
  is_primary: boolean;
}

/**
 * A track uploaded to the service, as `readVeltoTrack` makes it from any answer: every field is
 * present, absent values are null (a post's `title` is read into `name`, `owner_username` into
 * `owner.username`).
 */
export interface VeltoTrack {
  id: string;
  name: string | null;
  artwork_url: string | null;
  music_url: string | null;
  moment_url: string | null;
  duration_ms: number | null;
  has_lyrics: boolean;
  bpm: number | null;
  explicit: boolean;
  release_date: string | null;
  created_at: string | null;
  updated_at: string | null;
  owner_id: string | null;
  owner: TrackOwner | null;
  /** The credit list of track answers; null when the answer had none. */
  credits: TrackCredit[] | null;
  /** The artist list of list answers (with the primary artist marked); null when the answer had none. */
  artists: TrackCredit[] | null;
  like_count: number | null;
  save_count: number | null;
}

/** A song of an outside catalogue as the service knows it. */
export interface CatalogSong {
  /** The service's catalogue id (likes and saves). */
  id: string;
  source: string | null;
  /** The outside catalogue's id (routes, share links, the Apple Music link). */
  source_id: string | null;
  name: string | null;
  artwork_url: string | null;
  preview_url: string | null;
  release_date: string | null;
  created_at: string | null;
  updated_at: string | null;
  artist_name: string | null;
  artist: { name: string | null } | null;
  like_count: number | null;
  save_count: number | null;
}

function nameOf(person: ArtistName | null | undefined): string {
  if (!person) return '';
  const display = typeof person.display_name === 'string' ? person.display_name.trim() : '';
  if (display) return display;
  return typeof person.username === 'string' ? person.username.trim() : '';
}

/**
 * The artists credited on a velto track, joined with ", "; without any, the uploader's name;
 * null when there is neither.
 */
export function creditedArtistLine(track: Pick<VeltoTrack, 'credits' | 'artists' | 'owner'>): string | null {
  const names = (track.credits ?? track.artists ?? []).filter((entry) => entry.artist).map((entry) => nameOf(entry.artist)).filter((name) => name !== '');
  if (names.length > 0) return names.join(', ');
  return nameOf(track.owner) || null;
}

/** An album of an outside catalogue as the service knows it. */
export interface CatalogAlbum {
  /** The service's catalogue id (likes and saves). */
  id: string;
  source: string | null;
  /** The outside catalogue's id (routes and share links). */
  source_id: string | null;
  name: string | null;
  artwork_url: string | null;
  release_date: string | null;
  track_count: number | null;
  /** Artist text of list answers. */
  artist_name: string | null;
  /** Artist of search answers. */
  artist: { name: string | null } | null;
}

/** An artist of an outside catalogue as the service knows it. */
export interface CatalogArtist {
  /** The service's catalogue id (follows). */
  id: string;
  source: string | null;
  source_id: string | null;
  name: string | null;
  image_url: string | null;
  /** False while the service holds only part of the artist's albums. */
  has_full_discography: boolean | null;
}

export interface AlbumDetail {
  album: CatalogAlbum;
  artist: { name: string | null; source_id: string | null } | null;
  songs: CatalogSong[];
  viewer: { isLiked: boolean; isSaved: boolean };
}

export interface ArtistDetail {
  artist: CatalogArtist;
  albums: CatalogAlbum[];
  songs: CatalogSong[];
  viewer: { isFan: boolean; isOwner: boolean };
}

/** An album or EP published on the service by one of its users. */
export interface VeltoRelease {
  id: string | null;
  name: string | null;
  artwork_url: string | null;
  /** A word such as "album" or "ep"; underscores stand for spaces. */
  release_type: string | null;
  release_date: string | null;
  track_count: number | null;
}

export interface ReleaseDetail {
  album: VeltoRelease;
  owner: TrackOwner | null;
  /** In release order. */
  tracks: VeltoTrack[];
}

/** The in-app address of a catalogue album: its outside id, or the service id without one. */
export function albumRoute(album: { id: string; source_id?: string | null }): string {
  return paths.appleAlbum(album.source_id || album.id);
}

/** The in-app address of a catalogue artist: its outside id, or the service id without one. */
export function artistRoute(artist: { id: string; source_id?: string | null }): string {
  return paths.appleArtist(artist.source_id || artist.id);
}

/** The in-app address of a velto release. */
export function releaseRoute(id: string): string {
  return paths.veltoRelease(id);
}

/**
 * How a count of tracks reads: album and release pages and playlist rows say "{n} tracks" even for
 * one ('plural'); playlist pages and tiles say "1 track" ('singular').
 */
export type TrackCountWording = 'plural' | 'singular';

export function trackCountText(count: number, wording: TrackCountWording): string {
  return count === 1 && wording === 'singular' ? '1 track' : `${count} tracks`;
}

/** The count of an album or release: its `track_count` when that is a non-zero number, else the songs held. */
export function recordTrackCount(trackCount: unknown, held: number): number {
  return typeof trackCount === 'number' && Number.isFinite(trackCount) && trackCount !== 0 ? trackCount : held;
}

/**
 * The music records every screen reads (the velto track, the catalogue song, album and artist, the
 * velto release), the credited artist line and the addresses of albums, artists and releases.
 * Source kinds, song addresses and the outside song link come from the core's paths.
 */
import { isOutsideSource, paths, type OutsideSource } from '../core/meta/paths.ts';
import { isRecord } from '../core/lib/record.ts';

export { appleMusicSongUrl, isOutsideSource, songPath as trackRoute, type OutsideSource, type SourceKind } from '../core/meta/paths.ts';

/** The source of a catalogue song; one that arrives without a source counts as Apple Music. */
export function catalogSource(song: { source?: string | null }): OutsideSource {
  return isOutsideSource(song.source) ? song.source : 'apple_music';
}

export interface ArtistName {
  display_name?: string | null;
  username?: string | null;
}

export interface TrackOwner extends ArtistName {
  id?: string | null;
}

/** A track uploaded to the service. Only `id` is always present. */
export interface VeltoTrack {
  id: string;
  name?: string | null;
  /** Posts embed tracks with `title` in place of `name`. */
  title?: string | null;
  artwork_url?: string | null;
  music_url?: string | null;
  moment_url?: string | null;
  duration_ms?: number | null;
  has_lyrics?: boolean | null;
  bpm?: number | null;
  explicit?: boolean | null;
  release_date?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  owner_id?: string | null;
  owner?: TrackOwner | null;
  /** Posts embed tracks with `owner_username` in place of `owner`. */
  owner_username?: string | null;
  credits?: Array<{ artist?: ArtistName | null }> | null;
  artists?: Array<{ artist?: ArtistName | null; is_primary?: boolean | null } & ArtistName> | null;
  like_count?: number | null;
  save_count?: number | null;
}

/** A song of an outside catalogue as the service knows it. */
export interface CatalogSong {
  /** The service's catalogue id (likes and saves). */
  id: string;
  source?: string | null;
  /** The outside catalogue's id (routes, share links, the Apple Music link). */
  source_id?: string | null;
  name?: string | null;
  artwork_url?: string | null;
  preview_url?: string | null;
  release_date?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  artist_name?: string | null;
  artist?: { name?: string | null } | null;
  like_count?: number | null;
  save_count?: number | null;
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
export function creditedArtistLine(track: VeltoTrack): string | null {
  const entries = track.credits ?? track.artists ?? [];
  const names = Array.isArray(entries)
    ? entries.filter((entry) => entry && entry.artist).map((entry) => nameOf(entry.artist)).filter((name) => name !== '')
    : [];
  if (names.length > 0) return names.join(', ');
  const owner = nameOf(track.owner) || (typeof track.owner_username === 'string' ? track.owner_username.trim() : '');
  return owner || null;
}

/** An album of an outside catalogue as the service knows it. */
export interface CatalogAlbum {
  /** The service's catalogue id (likes and saves). */
  id: string;
  source?: string | null;
  /** The outside catalogue's id (routes and share links). */
  source_id?: string | null;
  name?: string | null;
  artwork_url?: string | null;
  release_date?: string | null;
  track_count?: number | null;
  /** Artist text of list answers. */
  artist_name?: string | null;
  /** Artist of search answers. */
  artist?: { name?: string | null } | null;
}

/** An artist of an outside catalogue as the service knows it. */
export interface CatalogArtist {
  /** The service's catalogue id (follows). */
  id: string;
  source?: string | null;
  source_id?: string | null;
  name?: string | null;
  image_url?: string | null;
  /** False while the service holds only part of the artist's albums. */
  has_full_discography?: boolean | null;
}

export interface AlbumDetail {
  album: CatalogAlbum;
  artist: { name?: string | null; source_id?: string | null } | null;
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
  id?: string | null;
  name?: string | null;
  artwork_url?: string | null;
  /** A word such as "album" or "ep"; underscores stand for spaces. */
  release_type?: string | null;
  release_date?: string | null;
  track_count?: number | null;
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

const TEXT_FIELDS = [
  'name',
  'title',
  'artwork_url',
  'music_url',
  'moment_url',
  'preview_url',
  'release_date',
  'created_at',
  'updated_at',
  'owner_id',
  'owner_username',
  'source',
  'source_id',
  'artist_name',
] as const;
const NUMBER_FIELDS = ['duration_ms', 'bpm', 'like_count', 'save_count'] as const;

/** A person named on a record, with only text names kept. */
function cleanName(value: unknown): { display_name?: string; username?: string; name?: string; id?: string } | null {
  if (!isRecord(value)) return null;
  const kept: Record<string, string> = {};
  for (const key of ['display_name', 'username', 'name', 'id', 'source_id']) if (typeof value[key] === 'string') kept[key] = value[key] as string;
  return kept;
}

/**
 * A song record as the screens may draw it: every text field a string or gone, every count a finite
 * number or gone, names of people and artists only as text. A malformed field never reaches React.
 */
export function cleanSongRecord<T extends { id: string }>(value: Record<string, unknown> & { id: string }): T {
  const song: Record<string, unknown> = { ...value };
  for (const key of TEXT_FIELDS) if (key in song && typeof song[key] !== 'string' && song[key] !== null) delete song[key];
  for (const key of NUMBER_FIELDS) if (key in song && !(typeof song[key] === 'number' && Number.isFinite(song[key]))) delete song[key];
  for (const key of ['has_lyrics', 'explicit']) if (key in song && typeof song[key] !== 'boolean') delete song[key];
  if ('owner' in song) song.owner = cleanName(song.owner);
  if ('artist' in song) song.artist = cleanName(song.artist);
  for (const key of ['credits', 'artists']) {
    if (!(key in song)) continue;
    const list = song[key];
    song[key] = Array.isArray(list) ? list.filter(isRecord).map((entry) => ({ ...cleanName(entry), artist: cleanName(entry.artist) })) : null;
  }
  return song as unknown as T;
}

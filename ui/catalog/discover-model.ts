// What the discover page reads from the service and what its tiles, rows and suggestions show and open.
import { endpoints, request } from '../core/api/index.ts';
import { readCatalogAlbum, readCatalogArtist, readCatalogSong, readVeltoTrack } from './catalog-read.ts';
import { idOf, isRecord, listOf, numberOf, objectsOf, textOf, type Fields } from '../core/lib/fields.ts';
import { albumRoute, artistRoute, catalogSource, trackCountText, trackRoute, type CatalogAlbum, type CatalogArtist, type CatalogSong, type VeltoTrack } from './music-records.ts';

export const DISCOVER_FAILED = 'Couldnt load discover';
export const SUGGESTIONS_FAILED = 'Couldnt load suggestions';
export const SEARCH_FAILED = 'Search failed';

export interface PlaylistTile {
  id: string;
  name: string | null;
  image_url: string | null;
  track_count: number | null;
  owner: { display_name: string | null; username: string | null } | null;
}

export interface ProfileTile {
  id: string | null;
  username: string | null;
  display_name: string | null;
  avatar_url: string | null;
}

export interface Spotlight {
  name: string | null;
  subtitle: string | null;
  image_url: string | null;
  /** An absolute http(s) address, or null: anything else leaves the card inert. */
  link: string | null;
}

export interface DiscoverSections {
  artistSpotlight: Spotlight | null;
  forYou: VeltoTrack[];
  trendingVeltoTracks: VeltoTrack[];
  newVeltoReleases: VeltoTrack[];
  featuredPlaylists: PlaylistTile[];
  popularProfiles: ProfileTile[];
}

export interface Suggestion {
  /** Empty when the service sent no text. */
  type: string;
  id: string | null;
  title: string;
  subtitle: string | null;
  image_url: string | null;
  payload: { source: string | null; source_id: string | null; username: string | null };
}

export interface SearchResults {
  profiles: ProfileTile[];
  artists: CatalogArtist[];
  veltoTracks: VeltoTrack[];
  tracks: CatalogSong[];
  albums: CatalogAlbum[];
  playlists: PlaylistTile[];
}

export interface SearchAnswer {
  /** The text the service searched for (the submitted text when the answer has none). */
  query: string;
  results: SearchResults;
}

/** An outside address the page may open: absolute http: or https: only, checked by parsing. */
export function outsideLink(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

function readPlaylist(fields: Fields): PlaylistTile | null {
  const id = idOf(fields.id);
  if (!id) return null;
  const owner = isRecord(fields.owner) ? { display_name: textOf(fields.owner.display_name), username: textOf(fields.owner.username) } : null;
  return { id, name: textOf(fields.name), image_url: textOf(fields.image_url), track_count: numberOf(fields.track_count), owner };
}

function readProfile(fields: Fields): ProfileTile | null {
  const username = textOf(fields.username);
  return {
    id: idOf(fields.id),
    username: username && username.trim() ? username : null,
    display_name: textOf(fields.display_name),
    avatar_url: textOf(fields.avatar_url),
  };
}

function readSpotlight(value: unknown): Spotlight | null {
  if (!isRecord(value)) return null;
  return { name: textOf(value.name), subtitle: textOf(value.subtitle), image_url: textOf(value.image_url), link: outsideLink(value.link) };
}

export function readDiscover(answer: unknown): DiscoverSections {
  const sections = isRecord(answer) && isRecord(answer.sections) ? answer.sections : {};
  return {
    artistSpotlight: readSpotlight(sections.artistSpotlight),
    forYou: listOf(sections.forYou, readVeltoTrack),
    trendingVeltoTracks: listOf(sections.trendingVeltoTracks, readVeltoTrack),
    newVeltoReleases: listOf(sections.newVeltoReleases, readVeltoTrack),
    featuredPlaylists: listOf(sections.featuredPlaylists, readPlaylist),
    popularProfiles: listOf(sections.popularProfiles, readProfile),
  };
}

function readSuggestion(fields: Fields): Suggestion {
  const payload = isRecord(fields.payload) ? fields.payload : {};
  return {
    type: textOf(fields.type) ?? '',
    id: idOf(fields.id),
    title: textOf(fields.title) ?? '',
    subtitle: textOf(fields.subtitle),
    image_url: textOf(fields.image_url),
    payload: { source: textOf(payload.source), source_id: idOf(payload.source_id), username: textOf(payload.username) },
  };
}

export function readSuggestions(answer: unknown): Suggestion[] {
  return isRecord(answer) ? objectsOf(answer.suggestions).map(readSuggestion) : [];
}

export function readSearch(answer: unknown, submitted: string): SearchAnswer {
  const body = isRecord(answer) ? answer : {};
  const results = isRecord(body.results) ? body.results : {};
  return {
    query: textOf(body.query) ?? submitted,
    results: {
      profiles: listOf(results.profiles, (fields) => {
        const profile = readProfile(fields);
        return profile?.username ? profile : null;
      }),
      artists: listOf(results.artists, readCatalogArtist),
      veltoTracks: listOf(results.veltoTracks, readVeltoTrack),
      tracks: listOf(results.tracks, readCatalogSong),
      albums: listOf(results.albums, readCatalogAlbum),
      playlists: listOf(results.playlists, readPlaylist),
    },
  };
}

export async function loadDiscover(): Promise<DiscoverSections> {
  return readDiscover(await request(endpoints.discoverHome, { query: { sectionLimit: 10 } }));
}

export async function fetchSuggestions(q: string): Promise<Suggestion[]> {
  return readSuggestions(await request(endpoints.searchSuggestions, { query: { q, limit: 12 } }));
}

export async function fetchSearch(q: string): Promise<SearchAnswer> {
  return readSearch(await request(endpoints.search, { query: { q, perTypeLimit: 10 } }), q);
}

function trimmedName(person: { display_name?: string | null; username?: string | null } | null | undefined): string {
  if (!person) return '';
  const display = typeof person.display_name === 'string' ? person.display_name.trim() : '';
  if (display) return display;
  return typeof person.username === 'string' ? person.username.trim() : '';
}

/**
 * The artists of a velto track as this page names them: each entry's artist (or the entry itself
 * without one), then the uploader; `credits` is not read here. Empty when there is no name.
 */
export function discoverArtistLine(track: VeltoTrack): string {
  const names = (track.artists ?? []).map((entry) => (entry.artist ? trimmedName(entry.artist) : trimmedName(entry))).filter((name) => name !== '');
  if (names.length > 0) return names.join(', ');
  return trimmedName(track.owner);
}

export function playlistSubtitle(playlist: PlaylistTile): string {
  const owner = playlist.owner?.display_name || playlist.owner?.username;
  if (owner) return owner;
  if (playlist.track_count === null) return 'Playlist';
  return trackCountText(playlist.track_count, 'singular');
}

const TYPE_LABELS: Record<string, string> = {
  velto_track: 'Velto Song',
  track: 'Song',
  album: 'Album',
  artist: 'Artist',
  playlist: 'Playlist',
  profile: 'Profile',
  badge: 'Badge',
};

export function suggestionLabel(type: string): string {
  return Object.hasOwn(TYPE_LABELS, type) ? (TYPE_LABELS[type] as string) : type.replaceAll('_', ' ');
}

export const profilePath = (username: string) => `/u/${encodeURIComponent(username)}`;
export const playlistPath = (id: string) => `/library/playlists/${encodeURIComponent(id)}`;

/** What opening a suggestion does: go to a page, search its title, or nothing (it lacks what its address needs). */
export type SuggestionAction = { open: string } | { search: string } | null;

export function suggestionAction(suggestion: Suggestion): SuggestionAction {
  const { id, payload } = suggestion;
  switch (suggestion.type) {
    case 'playlist':
      return id ? { open: playlistPath(id) } : null;
    case 'velto_track':
      return id ? { open: trackRoute(id) } : null;
    case 'track': {
      const sourceId = payload.source_id || id;
      return sourceId ? { open: trackRoute(sourceId, catalogSource(payload), sourceId) } : null;
    }
    case 'profile': {
      const username = payload.username?.trim() || suggestion.title.trim().replace(/^@/, '').trim();
      return username ? { open: profilePath(username) } : null;
    }
    case 'album':
    case 'artist': {
      const sourceId = payload.source_id || id;
      if (!sourceId) return null;
      const route = suggestion.type === 'album' ? albumRoute : artistRoute;
      return { open: route({ id: sourceId, source_id: sourceId }) };
    }
    default:
      return suggestion.title.trim() ? { search: suggestion.title } : null;
  }
}

export interface ResultRow {
  key: string;
  title: string;
  subtitle: string;
  imageUrl: string | null;
  round: boolean;
  path: string;
}

export interface ResultGroup {
  title: string;
  rows: ResultRow[];
}

/** The result groups in their order, each only when it has rows. */
export function resultGroups(results: SearchResults): ResultGroup[] {
  const groups: ResultGroup[] = [
    {
      title: 'Profiles',
      rows: results.profiles.map((p) => ({
        key: `p:${p.id ?? p.username}`,
        title: p.display_name || p.username || '',
        subtitle: `@${p.username}`,
        imageUrl: p.avatar_url,
        round: true,
        path: profilePath(p.username ?? ''),
      })),
    },
    {
      title: 'Artists',
      rows: results.artists.map((a) => ({
        key: `a:${a.id || a.source_id}`,
        title: a.name || 'Artist',
        subtitle: a.source === 'apple_music' ? 'Apple Music' : 'Artist',
        imageUrl: a.image_url ?? null,
        round: true,
        path: artistRoute(a),
      })),
    },
    {
      title: 'Velto Songs',
      rows: results.veltoTracks.map((t) => ({
        key: `v:${t.id}`,
        title: t.name || 'Track',
        subtitle: discoverArtistLine(t) || 'Velto',
        imageUrl: t.artwork_url ?? null,
        round: false,
        path: trackRoute(t.id),
      })),
    },
    {
      title: 'Songs',
      rows: results.tracks.map((s) => ({
        key: `s:${s.id}`,
        title: s.name || 'Song',
        subtitle: s.artist?.name || 'Song',
        imageUrl: s.artwork_url ?? null,
        round: false,
        path: trackRoute(s.id, catalogSource(s), s.source_id || s.id),
      })),
    },
    {
      title: 'Albums',
      rows: results.albums.map((a) => ({
        key: `al:${a.id || a.source_id}`,
        title: a.name || 'Album',
        subtitle: a.artist?.name || 'Album',
        imageUrl: a.artwork_url ?? null,
        round: false,
        path: albumRoute(a),
      })),
    },
    {
      title: 'Playlists',
      rows: results.playlists.map((p) => ({
        key: `pl:${p.id}`,
        title: p.name || 'Playlist',
        subtitle: p.owner?.display_name || p.owner?.username || 'Playlist',
        imageUrl: p.image_url,
        round: false,
        path: playlistPath(p.id),
      })),
    },
  ];
  return groups.filter((group) => group.rows.length > 0);
}

/**
 * Every in-app address, in one place: the route table matches the patterns, links and features build
 * addresses with the builders, and share links put the same paths on the public web origin. The
 * patterns themselves are in route-paths.json, which the desktop host also reads to accept links
 * that open the app. Ids are always percent-encoded, so an id can never reach another route
 * ("a/../b", "?", "#").
 *
 * The outside-catalogue helpers live here too: which sources count as outside music, where such a
 * song opens in the app and where it opens in its own catalogue.
 */

import { APPLE_MUSIC_WEB_ORIGIN } from './origins.ts';
import routePaths from './route-paths.json';

/** A path with one id in it: call it to build the address, read `pattern` for the route table. */
export interface PathWithId {
  (id: string | number): string;
  readonly pattern: string;
}

function withId(pattern: string): PathWithId {
  const [before, after] = pattern.split(/:[A-Za-z]+/) as [string, string | undefined];
  const build = (id: string | number) => `${before}${encodeURIComponent(String(id))}${after ?? ''}`;
  return Object.assign(build, { pattern });
}

const route = routePaths;

export const paths = {
  landing: route.landing,
  login: route.login,
  signup: route.signup,
  forgotPassword: route.forgotPassword,
  home: route.home,
  discover: route.discover,
  library: route.library,
  appleSearch: route.appleSearch,
  appleBrowse: route.appleBrowse,
  playlist: withId(route.playlist),
  playlistAdd: withId(route.playlistAdd),
  inbox: route.inbox,
  newMessage: route.newMessage,
  messageRequests: route.messageRequests,
  conversation: withId(route.conversation),
  me: route.me,
  meEdit: route.meEdit,
  meConnections: route.meConnections,
  user: withId(route.user),
  userConnections: withId(route.userConnections),
  appleAlbum: withId(route.appleAlbum),
  veltoRelease: withId(route.veltoRelease),
  appleArtist: withId(route.appleArtist),
  settings: route.settings,
  appleTrack: withId(route.appleTrack),
  trackComments: withId(route.trackComments),
  trackLyrics: withId(route.trackLyrics),
  track: withId(route.track),
  post: withId(route.post),
} as const satisfies Record<keyof typeof routePaths, string | PathWithId>;

export type PathKey = keyof typeof paths;

/** The route pattern of a path ("/tracks/:trackId"); fixed paths are their own pattern. */
export function patternOf(key: PathKey): string {
  const path = paths[key];
  return typeof path === 'string' ? path : path.pattern;
}

export type SourceKind = 'velto' | 'apple_music' | 'spotify' | 'deezer';
export type OutsideSource = Exclude<SourceKind, 'velto'>;

const OUTSIDE_SOURCES: readonly string[] = ['apple_music', 'spotify', 'deezer'];

/** True for songs known through an outside catalogue. */
export function isOutsideSource(kind: unknown): kind is OutsideSource {
  return typeof kind === 'string' && OUTSIDE_SOURCES.includes(kind);
}

/**
 * The in-app address of a song: catalogue songs open under "/tracks/apple/" with their outside id
 * (or the service id when they have none), velto tracks under "/tracks/".
 */
export function songPath(id: string, source?: string | null, sourceId?: string | null): string {
  return isOutsideSource(source) ? paths.appleTrack(sourceId || id) : paths.track(id);
}

/** The song's page in the Apple Music web catalogue. */
export function appleMusicSongUrl(sourceId: string): string {
  return `${APPLE_MUSIC_WEB_ORIGIN}/us/song/${encodeURIComponent(sourceId)}`;
}

/** The album's page in the Apple Music web catalogue. */
export function appleMusicAlbumUrl(sourceId: string): string {
  return `${APPLE_MUSIC_WEB_ORIGIN}/us/album/${encodeURIComponent(sourceId)}`;
}

/** The artist's page in the Apple Music web catalogue. */
export function appleMusicArtistUrl(sourceId: string): string {
  return `${APPLE_MUSIC_WEB_ORIGIN}/us/artist/${encodeURIComponent(sourceId)}`;
}

/**
 * The data of the profile sections: the posts and reposts grid pages, the listener's music and the
 * discography, for the own profile (the /me endpoints) or another user's (by username).
 */
import { endpoints, request, requestPaged, type Endpoint } from '../core/api/index.ts';
import { paths } from '../core/meta/paths.ts';
import { artistRoute, releaseRoute, trackRoute } from '../catalog/index.ts';
import { feedItemOf, normaliseFeedItems, receivePosts, type FeedItem } from '../feed/index.ts';
import { isRecord as isObject } from '../core/lib/record.ts';
import { countOf, filledText } from '../core/lib/fields.ts';

/** Whose sections: the signed-in user's own, or another user's by username. */
export type SectionOwner = { own: true } | { own: false; username: string };

export type GridKind = 'posts' | 'reposts';

export const GRID_PAGE_SIZE = 24;
export const MUSIC_LIST_SIZE = 30;

export interface GridPage {
  items: FeedItem[];
  cursor: string | null;
  hasMore: boolean;
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A key that tells owners apart ("" for the own profile). */
export function ownerKey(owner: SectionOwner): string {
  return owner.own ? '' : `u:${owner.username}`;
}

function gridEndpoint(owner: SectionOwner, kind: GridKind): Endpoint {
  if (kind === 'posts') return owner.own ? endpoints.myPosts : endpoints.userPosts(owner.username);
  return owner.own ? endpoints.myReposts : endpoints.userReposts(owner.username);
}

/** The grid items of a page answer: posts carry their own `viewer`; reposts hold `post` and `viewer`. */
export function gridItemsOf(kind: GridKind, result: unknown): FeedItem[] {
  const entries = isObject(result) ? result.posts : null;
  if (kind === 'reposts') return normaliseFeedItems(entries);
  const items: FeedItem[] = [];
  for (const entry of list(entries)) {
    const item = isObject(entry) ? feedItemOf(entry, entry.viewer) : null;
    if (item) items.push(item);
  }
  return items;
}

/** One page of posts or reposts: the first without a cursor, later ones after `cursor`. */
export async function loadGridPage(owner: SectionOwner, kind: GridKind, cursor: string | null): Promise<GridPage> {
  const { result, pagination } = await requestPaged(gridEndpoint(owner, kind), { query: { limit: GRID_PAGE_SIZE, cursor } });
  const items = gridItemsOf(kind, result);
  // The posts' flags and counts join the one held truth that the post page and the feed read.
  receivePosts(items);
  return { items, cursor: pagination?.nextCursor ?? null, hasMore: pagination?.hasMore ?? false };
}

/** Appends a later page, skipping every post id already held (cells are keyed by post id). */
export function appendPage(held: readonly FeedItem[], page: readonly FeedItem[]): FeedItem[] {
  const ids = new Set(held.map((item) => item.post.id));
  const next = [...held];
  for (const item of page) {
    if (ids.has(item.post.id)) continue;
    ids.add(item.post.id);
    next.push(item);
  }
  return next;
}

// ---------------------------------------------------------------------------------------------
// Listener music

export interface MusicRow {
  key: string;
  to: string;
  title: string;
  subtitle: string | null;
  art: string | null;
}

export interface ListenerMusic {
  liked: MusicRow[];
  artists: MusicRow[];
  playlists: MusicRow[];
}

function likedRow(raw: unknown): MusicRow | null {
  if (!isObject(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  const sourceId = filledText(raw.source_id);
  return {
    key: `${filledText(raw.source) ?? ''}:${id}`,
    to: trackRoute(id, filledText(raw.source) ?? 'apple_music', sourceId),
    title: filledText(raw.name) ?? '',
    subtitle: filledText(raw.artist_name),
    art: filledText(raw.artwork_url),
  };
}

function artistRow(raw: unknown): MusicRow | null {
  if (!isObject(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  return { key: id, to: artistRoute({ id, source_id: filledText(raw.source_id) }), title: filledText(raw.name) ?? '', subtitle: null, art: filledText(raw.image_url) };
}

function playlistRow(raw: unknown): MusicRow | null {
  if (!isObject(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  const count = countOf(raw.item_count) ?? countOf(raw.track_count);
  return { key: id, to: paths.playlist(id), title: filledText(raw.name) ?? '', subtitle: count === null ? null : `${count} tracks`, art: filledText(raw.image_url) };
}

function rows(values: unknown, make: (raw: unknown) => MusicRow | null): MusicRow[] {
  const out: MusicRow[] = [];
  const keys = new Set<string>();
  for (const value of list(values)) {
    const row = make(value);
    if (!row || keys.has(row.key)) continue;
    keys.add(row.key);
    out.push(row);
  }
  return out;
}

/** Liked songs, followed artists and playlists, loaded together; the first failure (in that order) is thrown. */
export async function loadListenerMusic(owner: SectionOwner): Promise<ListenerMusic> {
  const [liked, artists, playlists] = await Promise.allSettled([
    request<unknown>(owner.own ? endpoints.myLikedMusic : endpoints.userLikedMusic(owner.username), { query: { type: 'songs', limit: MUSIC_LIST_SIZE } }),
    request<unknown>(owner.own ? endpoints.myFollowingArtists : endpoints.userFollowingArtists(owner.username), { query: { limit: MUSIC_LIST_SIZE } }),
    request<unknown>(owner.own ? endpoints.myPlaylists : endpoints.userPlaylists(owner.username)),
  ]);
  for (const outcome of [liked, artists, playlists]) {
    if (outcome.status === 'rejected') throw outcome.reason;
  }
  const value = (outcome: PromiseSettledResult<unknown>) => (outcome.status === 'fulfilled' && isObject(outcome.value) ? outcome.value : {});
  return {
    liked: rows(value(liked).songs, likedRow),
    artists: rows(value(artists).artists, artistRow),
    playlists: rows(value(playlists).playlists, playlistRow),
  };
}

export function isEmptyMusic(music: ListenerMusic): boolean {
  return music.liked.length === 0 && music.artists.length === 0 && music.playlists.length === 0;
}

// ---------------------------------------------------------------------------------------------
// Discography

/** Release types that open on the release page; every other type opens as a track. */
const RELEASE_PAGE_TYPES: readonly string[] = ['album', 'ep', 'mixtape'];

/** "live_album" → "Live Album". */
export function releaseTypeText(type: string): string {
  return type
    .replaceAll('_', ' ')
    .split(' ')
    .filter(Boolean)
    .map((word) => word[0]!.toUpperCase() + word.slice(1).toLowerCase())
    .join(' ');
}

function releaseRow(raw: unknown): MusicRow | null {
  if (!isObject(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  const type = filledText(raw.type) ?? '';
  const date = filledText(raw.release_date);
  const typeText = releaseTypeText(type);
  const year = date ? date.slice(0, 4) : null;
  return {
    key: id,
    to: RELEASE_PAGE_TYPES.includes(type.toLowerCase()) ? releaseRoute(id) : paths.track(id),
    title: filledText(raw.title) ?? filledText(raw.name) ?? '',
    subtitle: year ? (typeText ? `${typeText} · ${year}` : year) : typeText || null,
    art: filledText(raw.image_url),
  };
}

/** The latest release first, then the items without its id. */
export function discographyRows(result: unknown): MusicRow[] {
  const answer = isObject(result) ? result : {};
  const latest = releaseRow(answer.latest_release);
  const items = rows(answer.items, releaseRow).filter((row) => row.key !== latest?.key);
  return latest ? [latest, ...items] : items;
}

/** The first discography page of every type. */
export async function loadDiscography(owner: SectionOwner): Promise<MusicRow[]> {
  const result = await request<unknown>(owner.own ? endpoints.myDiscography : endpoints.userDiscography(owner.username), {
    query: { type: 'all', limit: MUSIC_LIST_SIZE },
  });
  return discographyRows(result);
}

/** The listener section for an absent type or "user"; every other type shows the discography. */
export function showsDiscography(profileType: unknown): boolean {
  return typeof profileType === 'string' && profileType !== '' && profileType !== 'user';
}

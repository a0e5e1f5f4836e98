/**
 * Posts as every post view reads them: the feed item (a post and the viewer's relation to it), its
 * normalisers, the values derived from a post record, compact counts and the profile link rule.
 */
import { ApiError } from '../core/api/api-error.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { paths, songPath } from '../core/meta/paths.ts';
import { countOf, filledText, isRecord, recordOf, textOf } from '../core/lib/fields.ts';

export interface PostOwner {
  id: string | null;
  username: string | null;
  avatar_url: string | null;
  [field: string]: unknown;
}

export interface PostMedia {
  kind: string;
  url: string;
}

export interface TrackReference {
  id: string;
  source: string | null;
  source_id: string | null;
}

/**
 * The song a post carries, resolved once from the three places the service may put it: the
 * attached song (`track`), the song described in the content (`content.track`) and the velto
 * track (`velto_track`, else `content.velto_track`). Each field keeps the order its value is
 * looked for in; absent is null.
 */
export interface PostSong {
  /** `track.name`, `content.track.title`, `content.track.name`, the velto track's `name`, its `title`. */
  title: string | null;
  /** `track.artist.name`, `content.track.artist_name`, "@" and the velto track's owner handle. */
  artist: string | null;
  /** The cover's artwork: `track`, the velto track, `content.track` (unsized template). */
  artwork_url: string | null;
  /** The rail thumbnail's artwork: `track`, the velto track (unsized template). */
  thumbnail_url: string | null;
  /** A catalogue preview: `track.preview_url`, else `content.track.preview_url`. */
  catalog_preview_url: string | null;
  /** The velto track's full audio. */
  velto_music_url: string | null;
  /** The velto track's looping moment clip. */
  velto_moment_url: string | null;
  /** What the track link points at. */
  reference: TrackReference | null;
}

export interface PostContent {
  caption: string;
  media: PostMedia[];
  /** `content.template.name`; "pmo" marks a PMO post. */
  template: string | null;
}

/**
 * A post as every view reads it. Fields the UI does not read are carried along untouched on the
 * object, but are not part of the type: the song stands in `song` only.
 */
export interface PostRecord {
  id: string;
  owner_id: string | null;
  owner: PostOwner | null;
  kind: string | null;
  /** The counts and the viewer's flags of the answer; views read them through `post-state.ts`. */
  like_count: number;
  repost_count: number;
  comment_count: number;
  content: PostContent;
  song: PostSong;
}

export interface PostViewer {
  isLiked: boolean;
  isReposted: boolean;
}

/** The unit every post list and post view holds. */
export interface FeedItem {
  type: 'post';
  post: PostRecord;
  viewer: PostViewer;
}

// ---------------------------------------------------------------------------------------------
// Normalisers

/** The viewer's relation: a present, non-null camelCase flag wins over the snake_case one; missing is false. */
export function normaliseViewer(raw: unknown): PostViewer {
  const viewer = isRecord(raw) ? raw : {};
  const flag = (camel: string, snake: string) => {
    const value = viewer[camel];
    return Boolean(value !== undefined && value !== null ? value : viewer[snake]);
  };
  return { isLiked: flag('isLiked', 'is_liked'), isReposted: flag('isReposted', 'is_reposted') };
}

function normaliseOwner(raw: unknown): PostOwner | null {
  if (!isRecord(raw)) return null;
  return { ...raw, id: filledText(raw.id), username: filledText(raw.username), avatar_url: filledText(raw.avatar_url) };
}

function songOf(raw: Record<string, unknown>, content: Record<string, unknown>): PostSong {
  const track = recordOf(raw.track);
  const inner = recordOf(content.track);
  const velto = recordOf(raw.velto_track) ?? recordOf(content.velto_track);
  const veltoOwner = velto ? recordOf(velto.owner) : null;
  const handle = filledText(veltoOwner?.username) ?? filledText(velto?.owner_username);
  const trackArtwork = filledText(track?.artwork_url) ?? filledText(velto?.artwork_url);
  let reference: TrackReference | null = null;
  if (track) reference = { id: filledText(track.id) ?? '', source: filledText(track.source), source_id: filledText(track.source_id) };
  else if (inner && (filledText(inner.id) || filledText(inner.source_id))) {
    reference = { id: filledText(inner.id) ?? filledText(inner.source_id) ?? '', source: filledText(inner.source), source_id: filledText(inner.source_id) };
  } else if (filledText(velto?.id)) reference = { id: filledText(velto?.id) ?? '', source: 'velto', source_id: null };
  return {
    title: filledText(track?.name) ?? filledText(inner?.title) ?? filledText(inner?.name) ?? filledText(velto?.name) ?? filledText(velto?.title),
    artist: filledText(recordOf(track?.artist)?.name) ?? filledText(inner?.artist_name) ?? (handle ? `@${handle}` : null),
    artwork_url: trackArtwork ?? filledText(inner?.artwork_url),
    thumbnail_url: trackArtwork,
    catalog_preview_url: filledText(track?.preview_url) ?? filledText(inner?.preview_url),
    velto_music_url: textOf(velto?.music_url) || null,
    velto_moment_url: textOf(velto?.moment_url) || null,
    reference,
  };
}

function normaliseContent(content: Record<string, unknown>): PostContent {
  const media = Array.isArray(content.media)
    ? content.media.filter(isRecord).map((entry) => ({ kind: filledText(entry.kind) ?? '', url: typeof entry.url === 'string' ? entry.url : '' }))
    : [];
  return {
    ...content,
    caption: typeof content.caption === 'string' ? content.caption : '',
    media,
    template: filledText(recordOf(content.template)?.name),
  };
}

/**
 * A post record with every field the views read coerced, its song resolved once; null without an
 * id. Counts default to 0.
 */
export function normalisePost(raw: unknown): PostRecord | null {
  if (!isRecord(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  const content = recordOf(raw.content) ?? {};
  return {
    ...raw,
    id,
    owner_id: filledText(raw.owner_id),
    owner: normaliseOwner(raw.owner),
    kind: filledText(raw.kind),
    like_count: countOf(raw.like_count) ?? 0,
    repost_count: countOf(raw.repost_count) ?? 0,
    comment_count: countOf(raw.comment_count) ?? 0,
    content: normaliseContent(content),
    song: songOf(raw, content),
  };
}

/** A post and its viewer object as one feed item; null when the post has no id. */
export function feedItemOf(post: unknown, viewer: unknown): FeedItem | null {
  const record = normalisePost(post);
  return record ? { type: 'post', post: record, viewer: normaliseViewer(viewer) } : null;
}

/**
 * The entries of a feed page: only those whose `post` has an id and whose `type` is "post" or
 * absent. Anything that is not a list gives no items.
 */
export function normaliseFeedItems(items: unknown): FeedItem[] {
  if (!Array.isArray(items)) return [];
  const out: FeedItem[] = [];
  for (const entry of items) {
    if (!isRecord(entry)) continue;
    if (entry.type !== undefined && entry.type !== 'post') continue;
    const item = feedItemOf(entry.post, entry.viewer);
    if (item) out.push(item);
  }
  return out;
}

/** A single post's answer: its owner falls back to the owner id with the name "user". */
export function singlePostItem(result: unknown): FeedItem {
  const answer = isRecord(result) ? result : {};
  const raw = isRecord(answer.post) ? answer.post : {};
  const item = feedItemOf(raw, answer.viewer);
  if (!item) throw new ApiError('Post not found', 404, 'POST_NOT_FOUND');
  if (!item.post.owner) item.post.owner = { id: item.post.owner_id, username: 'user', avatar_url: null };
  return item;
}

// ---------------------------------------------------------------------------------------------
// Derived values

export type PreviewKind = 'catalog' | 'velto';

export interface PreviewAudio {
  url: string;
  kind: PreviewKind;
}

export function isPmoPost(post: PostRecord): boolean {
  return post.kind === 'pmo' || post.content.template === 'pmo';
}

export function isMusicPost(post: PostRecord): boolean {
  return isPmoPost(post) || post.kind === 'track';
}

function firstMedia(post: PostRecord, kind: string): string | null {
  const entry = post.content.media.find((media) => media.kind === kind);
  return entry ? entry.url || null : null;
}

export function videoUrl(post: PostRecord): string | null {
  return firstMedia(post, 'video');
}

/** The velto track's looping moment clip, only for a PMO post without a video of its own. */
export function momentVideoUrl(post: PostRecord): string | null {
  if (!isPmoPost(post) || videoUrl(post)) return null;
  return post.song.velto_moment_url;
}

export function coverImageUrl(post: PostRecord): string | null {
  return firstMedia(post, 'image') ?? sizedArtworkUrl(post.song.artwork_url, 1000);
}

export function railThumbnailUrl(post: PostRecord): string | null {
  return sizedArtworkUrl(post.song.thumbnail_url, 200);
}

export function trackTitle(post: PostRecord): string | null {
  return post.song.title;
}

export function trackArtist(post: PostRecord): string | null {
  return post.song.artist;
}

export function previewAudio(post: PostRecord): PreviewAudio | null {
  const { catalog_preview_url: catalog, velto_music_url: velto } = post.song;
  if (isPmoPost(post)) {
    if (catalog) return { url: catalog, kind: 'catalog' };
    return velto ? { url: velto, kind: 'velto' } : null;
  }
  if (post.kind === 'image' || post.kind === 'video') return velto ? { url: velto, kind: 'velto' } : null;
  return null;
}

export function trackReference(post: PostRecord): TrackReference | null {
  return post.song.reference;
}

export function trackLink(post: PostRecord): string | null {
  const reference = post.song.reference;
  if (!reference || !(reference.id || reference.source_id)) return null;
  const outside = reference.source !== null && reference.source !== 'velto';
  if (!outside && !reference.id) return null;
  return songPath(reference.id, reference.source, reference.source_id);
}

export function captionOf(post: PostRecord): string | null {
  return post.content.caption.trim() || null;
}

export function commentsSubtitle(post: PostRecord): string {
  return trackTitle(post) || captionOf(post) || `@${post.owner?.username || 'user'}`;
}

// ---------------------------------------------------------------------------------------------
// Counts and links

/** A counter in compact form: "999", "1.0K", "10K", "2M". Whole thousands and millions round down. */
export function compactCount(value: number): string {
  const n = Number.isFinite(value) ? Math.trunc(value) : 0;
  if (n >= 1_000_000) return `${Math.floor(n / 1_000_000)}M`;
  if (n >= 10_000) return `${Math.floor(n / 1_000)}K`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return String(n);
}

/** "/me" when the viewer and the owner are the same known user; otherwise "/u/" and the encoded username. */
export function profileHref(username: string, viewerId?: string | null, ownerId?: string | null): string {
  if (viewerId && ownerId && viewerId === ownerId) return paths.me;
  return paths.user(username);
}

/**
 * Posts as every post view reads them: the feed item (a post and the viewer's relation to it), its
 * normalisers, the values derived from a post record, compact counts and the profile link rule.
 */
import { ApiError } from '../core/api/api-error.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { paths, songPath } from '../core/meta/paths.ts';
import { countOf, filledText, isRecord } from '../core/lib/fields.ts';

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

/** A song attached to a post (`track`). */
export interface PostTrack {
  id: string | null;
  source: string | null;
  source_id: string | null;
  name: string | null;
  artist: { name: string | null } | null;
  artwork_url: string | null;
  preview_url: string | null;
  [field: string]: unknown;
}

/** A song described inside the post's content (`content.track`). */
export interface ContentTrack {
  id: string | null;
  source: string | null;
  source_id: string | null;
  title: string | null;
  name: string | null;
  artist_name: string | null;
  preview_url: string | null;
  artwork_url: string | null;
  [field: string]: unknown;
}

/** A velto track attached to a post. */
export interface PostVeltoTrack {
  id: string | null;
  name: string | null;
  title: string | null;
  owner: { username: string | null } | null;
  owner_username: string | null;
  music_url: string | null;
  moment_url: string | null;
  artwork_url: string | null;
  [field: string]: unknown;
}

export interface PostContent {
  caption: string;
  media: PostMedia[];
  template: { name: string | null } | null;
  track: ContentTrack | null;
  velto_track: PostVeltoTrack | null;
  [field: string]: unknown;
}

export interface PostRecord {
  id: string;
  owner_id: string | null;
  owner: PostOwner | null;
  kind: string | null;
  like_count: number;
  repost_count: number;
  comment_count: number;
  content: PostContent;
  track: PostTrack | null;
  velto_track: PostVeltoTrack | null;
  [field: string]: unknown;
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

function normaliseTrack(raw: unknown): PostTrack | null {
  if (!isRecord(raw)) return null;
  const artist = isRecord(raw.artist) ? { ...raw.artist, name: filledText(raw.artist.name) } : null;
  return {
    ...raw,
    id: filledText(raw.id),
    source: filledText(raw.source),
    source_id: filledText(raw.source_id),
    name: filledText(raw.name),
    artist,
    artwork_url: filledText(raw.artwork_url),
    preview_url: filledText(raw.preview_url),
  };
}

function normaliseContentTrack(raw: unknown): ContentTrack | null {
  if (!isRecord(raw)) return null;
  return {
    ...raw,
    id: filledText(raw.id),
    source: filledText(raw.source),
    source_id: filledText(raw.source_id),
    title: filledText(raw.title),
    name: filledText(raw.name),
    artist_name: filledText(raw.artist_name),
    preview_url: filledText(raw.preview_url),
    artwork_url: filledText(raw.artwork_url),
  };
}

function normaliseVeltoTrack(raw: unknown): PostVeltoTrack | null {
  if (!isRecord(raw)) return null;
  const owner = isRecord(raw.owner) ? { ...raw.owner, username: filledText(raw.owner.username) } : null;
  return {
    ...raw,
    id: filledText(raw.id),
    name: filledText(raw.name),
    title: filledText(raw.title),
    owner,
    owner_username: filledText(raw.owner_username),
    music_url: typeof raw.music_url === 'string' ? raw.music_url : null,
    moment_url: typeof raw.moment_url === 'string' ? raw.moment_url : null,
    artwork_url: filledText(raw.artwork_url),
  };
}

function normaliseContent(raw: unknown): PostContent {
  const content = isRecord(raw) ? raw : {};
  const media = Array.isArray(content.media)
    ? content.media.filter(isRecord).map((entry) => ({ kind: filledText(entry.kind) ?? '', url: typeof entry.url === 'string' ? entry.url : '' }))
    : [];
  const template = isRecord(content.template) ? { name: filledText(content.template.name) } : null;
  return {
    ...content,
    caption: typeof content.caption === 'string' ? content.caption : '',
    media,
    template,
    track: normaliseContentTrack(content.track),
    velto_track: normaliseVeltoTrack(content.velto_track),
  };
}

/** A post record with every field the views read coerced; null without an id. Counts default to 0. */
export function normalisePost(raw: unknown): PostRecord | null {
  if (!isRecord(raw)) return null;
  const id = filledText(raw.id);
  if (!id) return null;
  return {
    ...raw,
    id,
    owner_id: filledText(raw.owner_id),
    owner: normaliseOwner(raw.owner),
    kind: filledText(raw.kind),
    like_count: countOf(raw.like_count) ?? 0,
    repost_count: countOf(raw.repost_count) ?? 0,
    comment_count: countOf(raw.comment_count) ?? 0,
    content: normaliseContent(raw.content),
    track: normaliseTrack(raw.track),
    velto_track: normaliseVeltoTrack(raw.velto_track),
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

export interface TrackReference {
  id: string;
  source: string | null;
  source_id: string | null;
}

/** The attached velto track: `velto_track`, else `content.velto_track`. */
export function veltoTrackOf(post: PostRecord): PostVeltoTrack | null {
  return post.velto_track ?? post.content.velto_track ?? null;
}

export function isPmoPost(post: PostRecord): boolean {
  return post.kind === 'pmo' || post.content.template?.name === 'pmo';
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
  return veltoTrackOf(post)?.moment_url || null;
}

export function coverImageUrl(post: PostRecord): string | null {
  const image = firstMedia(post, 'image');
  if (image) return image;
  const artwork = post.track?.artwork_url || veltoTrackOf(post)?.artwork_url || post.content.track?.artwork_url || null;
  return sizedArtworkUrl(artwork, 1000);
}

export function railThumbnailUrl(post: PostRecord): string | null {
  return sizedArtworkUrl(post.track?.artwork_url || veltoTrackOf(post)?.artwork_url || null, 200);
}

export function trackTitle(post: PostRecord): string | null {
  const velto = veltoTrackOf(post);
  return post.track?.name || post.content.track?.title || post.content.track?.name || velto?.name || velto?.title || null;
}

export function trackArtist(post: PostRecord): string | null {
  if (post.track?.artist?.name) return post.track.artist.name;
  if (post.content.track?.artist_name) return post.content.track.artist_name;
  const velto = veltoTrackOf(post);
  const handle = velto?.owner?.username || velto?.owner_username;
  return handle ? `@${handle}` : null;
}

export function previewAudio(post: PostRecord): PreviewAudio | null {
  const veltoUrl = veltoTrackOf(post)?.music_url || null;
  if (isPmoPost(post)) {
    const catalog = post.track?.preview_url || post.content.track?.preview_url || null;
    if (catalog) return { url: catalog, kind: 'catalog' };
    return veltoUrl ? { url: veltoUrl, kind: 'velto' } : null;
  }
  if (post.kind === 'image' || post.kind === 'video') return veltoUrl ? { url: veltoUrl, kind: 'velto' } : null;
  return null;
}

export function trackReference(post: PostRecord): TrackReference | null {
  if (post.track) return { id: post.track.id ?? '', source: post.track.source, source_id: post.track.source_id };
  const inner = post.content.track;
  if (inner && (inner.id || inner.source_id)) return { id: inner.id || inner.source_id || '', source: inner.source, source_id: inner.source_id };
  const velto = veltoTrackOf(post);
  if (velto?.id) return { id: velto.id, source: 'velto', source_id: null };
  return null;
}

export function trackLink(post: PostRecord): string | null {
  const reference = trackReference(post);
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

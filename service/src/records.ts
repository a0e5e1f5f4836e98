/**
 * The records the API answers with, built from rows. Field names are the ones the client reads
 * (snake_case, except the messaging records, which use camelCase).
 */
import type { Services } from './context.ts';
import { sql, type Db } from './db/database.ts';
import { countOf } from './db/marks.ts';
import type {
  CatalogAlbumRow, CatalogArtistRow, CatalogSongRow, CommentRow, PlaylistRow, PostRow, ReleaseRow, TrackRow, UserRow,
} from './db/rows.ts';
import { canSeeContent, followStatus } from './privacy.ts';
import { artUrl, audioUrl, fixedArtUrl, momentUrl, objectUrl, postVideoUrl, previewUrl } from './urls.ts';
import { parseJson } from './util.ts';

type Rec = Record<string, unknown>;

// ---------------------------------------------------------------- users

export function avatarUrlOf(svc: Services, u: Pick<UserRow, 'avatar_key' | 'avatar_seed'>): string | null {
  if (u.avatar_key) return objectUrl(svc.origins, u.avatar_key);
  if (u.avatar_seed) return artUrl(svc.origins, 'avatar', u.avatar_seed).replace('{w}x{h}', '400x400');
  return null;
}

export function userSummary(svc: Services, u: UserRow): Rec {
  return { id: u.id, username: u.username, display_name: u.display_name, avatar_url: avatarUrlOf(svc, u) };
}

/** The camelCase user summary of the messaging records. */
export function messagingUser(svc: Services, u: Pick<UserRow, 'id' | 'username' | 'display_name' | 'avatar_key' | 'avatar_seed'>): Rec {
  return { id: u.id, username: u.username, displayName: u.display_name, avatarUrl: avatarUrlOf(svc, u) };
}

export function userRowById(db: Db, id: string): UserRow | undefined {
  return sql(db, 'SELECT * FROM users WHERE id = ?').get(id) as UserRow | undefined;
}

function profileSong(svc: Services, u: UserRow, viewerId: string): Rec | null {
  if (!u.profile_song_id) return null;
  if (u.profile_song_kind === 'velto') {
    const t = sql(svc.db, 'SELECT * FROM velto_tracks WHERE id = ?').get(u.profile_song_id) as TrackRow | undefined;
    if (!t) return null;
    const owner = userRowById(svc.db, t.owner_id);
    if (!owner || !canSeeContent(svc.db, viewerId, owner)) return null;
    return {
      id: t.id, name: t.name, artwork_url: artUrl(svc.origins, 'cover', t.art_seed), source: 'velto', source_id: null,
      preview_url: audioUrl(svc.origins, t.id), artist: { name: owner ? owner.display_name || owner.username : null },
    };
  }
  const s = sql(svc.db, 'SELECT * FROM catalog_songs WHERE id = ?').get(u.profile_song_id) as CatalogSongRow | undefined;
  if (!s) return null;
  const artist = sql(svc.db, 'SELECT name FROM catalog_artists WHERE id = ?').get(s.artist_id) as { name: string } | undefined;
  return {
    id: s.id, name: s.name, artwork_url: artUrl(svc.origins, 'cover', s.art_seed), source: s.source, source_id: s.source_id,
    preview_url: previewUrl(svc.origins, s.id), artist: { name: artist?.name ?? null },
  };
}

function badgesOf(db: Db, userId: string): Rec[] {
  const rows = sql(db, `SELECT ub.idx, b.id, b.text, b.color_hex FROM user_badges ub JOIN badges b ON b.id = ub.badge_id
    WHERE ub.user_id = ? ORDER BY ub.idx`).all(userId) as { idx: number; id: string; text: string; color_hex: string | null }[];
  return rows.map((r) => ({ index: r.idx, badge: { id: r.id, text: r.text, color_hex: r.color_hex } }));
}

export function followCounts(db: Db, userId: string): { followers_count: number; following_count: number } {
  const followers = (sql(db, `SELECT COUNT(*) AS n FROM follows WHERE followee_id = ? AND status = 'accepted'`).get(userId) as { n: number }).n;
  const following = (sql(db, `SELECT COUNT(*) AS n FROM follows WHERE follower_id = ? AND status = 'accepted'`).get(userId) as { n: number }).n;
  return { followers_count: followers, following_count: following };
}

/**
 * The profile record. `self` adds the account's own settings; `limited` (a private account seen from
 * outside, or a user the viewer blocked) leaves out what only followers may see.
 */
export function userProfile(svc: Services, u: UserRow, opts: { viewerId: string; limited: boolean }): Rec {
  const self = opts.viewerId === u.id;
  const rec: Rec = {
    id: u.id,
    username: u.username,
    display_name: u.display_name,
    avatar_url: avatarUrlOf(svc, u),
    bio: u.bio,
    location_name: u.location_name,
    is_private: !!u.is_private,
    profile_type: u.profile_type,
    type_updated_at: u.type_updated_at,
    spotify_account: u.spotify_account,
    instagram_handle: u.instagram_handle,
    tiktok_handle: u.tiktok_handle,
    badges: badgesOf(svc.db, u.id),
    ...followCounts(svc.db, u.id),
    created_at: u.created_at,
  };
  if (!opts.limited) {
    rec.profile_song = profileSong(svc, u, opts.viewerId);
    rec.profile_song_id = u.profile_song_id;
  } else {
    rec.profile_song = null;
    rec.profile_song_id = null;
  }
  if (self) {
    rec.email = u.email;
    rec.email_verified = !!u.email_verified_at;
    rec.allow_messages_from = u.allow_messages_from;
    rec.allow_group_invites = !!u.allow_group_invites;
  }
  return rec;
}

// ---------------------------------------------------------------- velto tracks

function creditedArtists(svc: Services, trackId: string): { credits: Rec[]; artists: Rec[] } {
  const rows = sql(svc.db, `SELECT ta.is_primary, ta.role, u.* FROM track_artists ta JOIN users u ON u.id = ta.user_id
    WHERE ta.track_id = ? ORDER BY ta.position`).all(trackId) as (UserRow & { is_primary: number; role: string })[];
  const credits: Rec[] = [];
  const artists: Rec[] = [];
  for (const r of rows) {
    const artist = { id: r.id, username: r.username, display_name: r.display_name, avatar_url: avatarUrlOf(svc, r) };
    credits.push({ role: r.role, artist });
    artists.push({ is_primary: !!r.is_primary, artist });
  }
  return { credits, artists };
}

export function trackRowById(db: Db, id: string): TrackRow | undefined {
  return sql(db, 'SELECT * FROM velto_tracks WHERE id = ?').get(id) as TrackRow | undefined;
}

export function veltoTrack(svc: Services, t: TrackRow): Rec {
  const owner = userRowById(svc.db, t.owner_id);
  const { credits, artists } = creditedArtists(svc, t.id);
  const hasLyrics = !!sql(svc.db, 'SELECT 1 FROM lyrics WHERE track_id = ?').get(t.id);
  return {
    id: t.id,
    source: 'velto',
    name: t.name,
    title: t.name,
    artwork_url: artUrl(svc.origins, 'cover', t.art_seed),
    music_url: audioUrl(svc.origins, t.id),
    moment_url: t.has_moment ? momentUrl(svc.origins, t.id) : null,
    duration_ms: t.duration_ms,
    has_lyrics: hasLyrics,
    bpm: t.bpm,
    explicit: !!t.explicit,
    genre: t.genre,
    release_date: t.release_date,
    release_id: t.release_id,
    created_at: t.created_at,
    updated_at: t.updated_at,
    owner_id: t.owner_id,
    owner: owner ? { id: owner.id, username: owner.username, display_name: owner.display_name, avatar_url: avatarUrlOf(svc, owner) } : null,
    owner_username: owner?.username ?? null,
    credits,
    artists,
    like_count: countOf(svc.db, 'track_likes', 'track_id', t.id),
    save_count: countOf(svc.db, 'track_saves', 'track_id', t.id),
    play_count: countOf(svc.db, 'track_plays', 'track_id', t.id),
    comment_count: (sql(svc.db, `SELECT COUNT(*) AS n FROM comments WHERE target_type = 'track' AND target_id = ? AND is_hidden = 0`).get(t.id) as { n: number }).n,
  };
}

/** Artist text of a velto track: its credited artists, else its owner. */
export function creditLine(svc: Services, trackId: string, owner: UserRow | undefined): string | null {
  const names = (sql(svc.db, `SELECT COALESCE(NULLIF(u.display_name, ''), u.username) AS name FROM track_artists ta JOIN users u ON u.id = ta.user_id
    WHERE ta.track_id = ? ORDER BY ta.position`).all(trackId) as { name: string }[]).map((r) => r.name);
  if (names.length) return names.join(', ');
  return owner ? owner.display_name || owner.username : null;
}

// ---------------------------------------------------------------- catalogue

export function catalogSongRowById(db: Db, id: string): CatalogSongRow | undefined {
  return sql(db, 'SELECT * FROM catalog_songs WHERE id = ?').get(id) as CatalogSongRow | undefined;
}

export function catalogArtistRowById(db: Db, id: string): CatalogArtistRow | undefined {
  return sql(db, 'SELECT * FROM catalog_artists WHERE id = ?').get(id) as CatalogArtistRow | undefined;
}

export function catalogAlbumRowById(db: Db, id: string): CatalogAlbumRow | undefined {
  return sql(db, 'SELECT * FROM catalog_albums WHERE id = ?').get(id) as CatalogAlbumRow | undefined;
}

export function catalogSong(svc: Services, s: CatalogSongRow): Rec {
  const artist = catalogArtistRowById(svc.db, s.artist_id);
  const album = s.album_id ? catalogAlbumRowById(svc.db, s.album_id) : undefined;
  return {
    id: s.id,
    source: s.source,
    source_id: s.source_id,
    name: s.name,
    artwork_url: artUrl(svc.origins, 'cover', s.art_seed),
    preview_url: previewUrl(svc.origins, s.id),
    duration_ms: s.duration_ms,
    release_date: s.release_date,
    created_at: s.created_at,
    updated_at: s.updated_at,
    artist_name: artist?.name ?? null,
    artist: artist ? { id: artist.id, name: artist.name, source_id: artist.source_id } : null,
    album_name: album?.name ?? null,
    album_id: album?.id ?? null,
    like_count: countOf(svc.db, 'catalog_song_likes', 'song_id', s.id),
    save_count: countOf(svc.db, 'catalog_song_saves', 'song_id', s.id),
  };
}

export function catalogAlbum(svc: Services, a: CatalogAlbumRow): Rec {
  const artist = catalogArtistRowById(svc.db, a.artist_id);
  return {
    id: a.id,
    source: a.source,
    source_id: a.source_id,
    name: a.name,
    artwork_url: artUrl(svc.origins, 'cover', a.art_seed),
    release_date: a.release_date,
    track_count: a.track_count,
    artist_name: artist?.name ?? null,
    artist: artist ? { id: artist.id, name: artist.name, source_id: artist.source_id } : null,
    created_at: a.created_at,
  };
}

export function catalogArtist(svc: Services, a: CatalogArtistRow): Rec {
  return {
    id: a.id,
    source: a.source,
    source_id: a.source_id,
    name: a.name,
    image_url: artUrl(svc.origins, 'artist', a.art_seed),
    genre: a.genre,
    has_full_discography: !!a.has_full_discography,
    created_at: a.created_at,
  };
}

// ---------------------------------------------------------------- releases

export function releaseRecord(svc: Services, r: ReleaseRow, trackCount: number): Rec {
  return {
    id: r.id,
    name: r.name,
    title: r.name,
    release_type: r.release_type,
    type: r.release_type,
    release_date: r.release_date,
    artwork_url: artUrl(svc.origins, 'cover', r.art_seed),
    image_url: artUrl(svc.origins, 'cover', r.art_seed),
    track_count: trackCount,
    owner_id: r.owner_id,
    created_at: r.created_at,
  };
}

// ---------------------------------------------------------------- playlists

export function playlistImageUrl(svc: Services, p: PlaylistRow): string | null {
  if (p.image_key) return objectUrl(svc.origins, p.image_key);
  if (p.art_seed) return artUrl(svc.origins, 'playlist', p.art_seed);
  return null;
}

export function playlistSummary(svc: Services, p: PlaylistRow): Rec {
  const owner = userRowById(svc.db, p.owner_id);
  const count = countOf(svc.db, 'playlist_items', 'playlist_id', p.id);
  return {
    id: p.id,
    name: p.name,
    description: p.description,
    visibility: p.visibility,
    image_url: playlistImageUrl(svc, p),
    track_count: count,
    item_count: count,
    owner_id: p.owner_id,
    owner: owner ? userSummary(svc, owner) : null,
    created_at: p.created_at,
    updated_at: p.updated_at,
  };
}

// ---------------------------------------------------------------- posts

interface MediaEntry {
  kind: 'image' | 'video';
  seed: string;
}

/** A post as `viewerId` may see it; `withViewer` adds the viewer's like and repost flags. */
export function postRecord(svc: Services, p: PostRow, viewerId: string, withViewer = true): Rec {
  const db = svc.db;
  const owner = userRowById(db, p.owner_id);
  const media = parseJson<MediaEntry[]>(p.media_json, []).map((m) => ({
    kind: m.kind,
    url: m.kind === 'video' ? postVideoUrl(svc.origins, p.id) : fixedArtUrl(svc.origins, 'post', m.seed, 1080, 1920),
  }));
  const songRow = p.catalog_song_id ? catalogSongRowById(db, p.catalog_song_id) : undefined;
  let trackRow = p.velto_track_id ? trackRowById(db, p.velto_track_id) : undefined;
  // The attached track of someone the viewer may not see is left out.
  if (trackRow) {
    const trackOwner = trackRow.owner_id === p.owner_id ? owner : userRowById(db, trackRow.owner_id);
    if (!trackOwner || !canSeeContent(db, viewerId, trackOwner)) trackRow = undefined;
  }
  const track = songRow ? catalogSong(svc, songRow) : null;
  const velto = trackRow ? veltoTrack(svc, trackRow) : null;
  const content: Rec = {
    caption: p.caption ?? '',
    media,
    template: p.template ? { name: p.template } : null,
  };
  if (track) {
    content.track = {
      id: track.id, source: track.source, source_id: track.source_id, title: track.name, name: track.name,
      artist_name: track.artist_name, preview_url: track.preview_url, artwork_url: track.artwork_url,
    };
  }
  const rec: Rec = {
    id: p.id,
    owner_id: p.owner_id,
    owner: owner ? userSummary(svc, owner) : { id: p.owner_id, username: 'user', display_name: null, avatar_url: null },
    kind: p.kind,
    like_count: countOf(db, 'post_likes', 'post_id', p.id),
    repost_count: countOf(db, 'post_reposts', 'post_id', p.id),
    comment_count: (sql(db, `SELECT COUNT(*) AS n FROM comments WHERE target_type = 'post' AND target_id = ? AND is_hidden = 0`).get(p.id) as { n: number }).n,
    share_count: countOf(db, 'post_shares', 'post_id', p.id),
    created_at: p.created_at,
    content,
    track,
    velto_track: velto,
  };
  if (withViewer) rec.viewer = postViewer(db, p.id, viewerId);
  return rec;
}

export function postViewer(db: Db, postId: string, viewerId: string): { isLiked: boolean; isReposted: boolean } {
  return {
    isLiked: !!sql(db, 'SELECT 1 FROM post_likes WHERE post_id = ? AND user_id = ?').get(postId, viewerId),
    isReposted: !!sql(db, 'SELECT 1 FROM post_reposts WHERE post_id = ? AND user_id = ?').get(postId, viewerId),
  };
}

// ---------------------------------------------------------------- comments

export function commentRecord(svc: Services, c: CommentRow, viewerId: string): Rec {
  const db = svc.db;
  const owner = userRowById(db, c.owner_id);
  const replyTo = c.reply_to_user_id ? userRowById(db, c.reply_to_user_id) : undefined;
  return {
    id: c.id,
    target_type: c.target_type,
    target_id: c.target_id,
    owner_id: c.owner_id,
    owner: owner ? userSummary(svc, owner) : null,
    kind: c.kind,
    content: { kind: c.kind, text: c.text },
    created_at: c.created_at,
    like_count: countOf(db, 'comment_likes', 'comment_id', c.id),
    reply_count: c.parent_id ? 0 : countOf(db, 'comments', 'parent_id', c.id),
    is_pinned: !!c.is_pinned,
    is_hidden: !!c.is_hidden,
    parent_comment_id: c.parent_id,
    reply_to_comment_id: c.reply_to_comment_id,
    reply_to_user: replyTo ? { id: replyTo.id, username: replyTo.username } : null,
    viewer: {
      is_liked: !!sql(db, 'SELECT 1 FROM comment_likes WHERE comment_id = ? AND user_id = ?').get(c.id, viewerId),
      is_owner: c.owner_id === viewerId,
    },
  };
}

// ---------------------------------------------------------------- relationship

export function profileViewer(db: Db, viewerId: string, target: UserRow): Rec {
  const status = followStatus(db, viewerId, target.id);
  return {
    isSelf: viewerId === target.id,
    isFollowing: status === 'accepted',
    outgoingFollowRequest: status === 'pending',
    isFollowedBy: followStatus(db, target.id, viewerId) === 'accepted',
    isBlocked: !!sql(db, 'SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?').get(viewerId, target.id),
  };
}

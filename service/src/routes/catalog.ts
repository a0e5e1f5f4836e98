/**
 * The outside catalogue ("Apple Music" songs, albums and artists known to the service), likes, saves
 * and follows of catalogue records, the Apple-format catalogue search, the user's liked and saved songs,
 * followed artists, and the library's scored lists.
 */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { countOf, setMark } from '../db/marks.ts';
import type { CatalogAlbumRow, CatalogArtistRow, CatalogSongRow, UserRow } from '../db/rows.ts';
import { badInput, forbidden, notFound } from '../envelope.ts';
import { fieldError, type Input, pathId } from '../input.ts';
import { canSeeContent, visibleUserByUsername } from '../privacy.ts';
import {
  catalogAlbum, catalogAlbumRowById, catalogArtist, catalogArtistRowById, catalogSong, catalogSongRowById, creditLine, trackRowById,
  userRowById, veltoTrack,
} from '../records.ts';
import { paged, type Router } from '../router.ts';
import { artUrl, previewUrl } from '../urls.ts';
import { createdCursor, likePattern, nowIso, pageOf } from '../util.ts';

const OUTSIDE_ID = /^[A-Za-z0-9._:-]{1,80}$/;

function songBySourceId(svc: Services, sourceId: string): CatalogSongRow | undefined {
  if (!OUTSIDE_ID.test(sourceId)) return undefined;
  return (sql(svc.db, `SELECT * FROM catalog_songs WHERE source_id = ? ORDER BY source = 'apple_music' DESC LIMIT 1`).get(sourceId) as CatalogSongRow | undefined)
    ?? catalogSongRowById(svc.db, sourceId);
}

function albumBySourceId(svc: Services, sourceId: string): CatalogAlbumRow | undefined {
  if (!OUTSIDE_ID.test(sourceId)) return undefined;
  return (sql(svc.db, `SELECT * FROM catalog_albums WHERE source_id = ? ORDER BY source = 'apple_music' DESC LIMIT 1`).get(sourceId) as CatalogAlbumRow | undefined)
    ?? catalogAlbumRowById(svc.db, sourceId);
}

function artistBySourceId(svc: Services, sourceId: string): CatalogArtistRow | undefined {
  if (!OUTSIDE_ID.test(sourceId)) return undefined;
  return (sql(svc.db, `SELECT * FROM catalog_artists WHERE source_id = ? ORDER BY source = 'apple_music' DESC LIMIT 1`).get(sourceId) as CatalogArtistRow | undefined)
    ?? catalogArtistRowById(svc.db, sourceId);
}

const has = (svc: Services, sqlText: string, ...args: string[]) => !!sql(svc.db, sqlText).get(...args);

/** One entry of a liked or saved list: a velto track or a catalogue song, each with its `source`. */
function likedEntry(svc: Services, kind: string, itemId: string, viewerId: string): Record<string, unknown> | null {
  if (kind === 'velto') {
    const t = trackRowById(svc.db, itemId);
    const owner = t ? userRowById(svc.db, t.owner_id) : undefined;
    if (!t || !owner || !canSeeContent(svc.db, viewerId, owner)) return null;
    return { ...veltoTrack(svc, t), artist_name: creditLine(svc, t.id, owner) };
  }
  const s = catalogSongRowById(svc.db, itemId);
  return s ? catalogSong(svc, s) : null;
}

function songList(svc: Services, ownerId: string, viewerId: string, which: 'likes' | 'saves', q: { limit: number; cursor: { at: string; id: string } | null }) {
  const veltoTable = which === 'likes' ? 'track_likes' : 'track_saves';
  const catalogTable = which === 'likes' ? 'catalog_song_likes' : 'catalog_song_saves';
  const rows = sql(svc.db, `SELECT * FROM (
      SELECT 'velto' AS kind, track_id AS item_id, created_at FROM ${veltoTable} WHERE user_id = @owner
      UNION ALL
      SELECT 'catalog' AS kind, song_id AS item_id, created_at FROM ${catalogTable} WHERE user_id = @owner
    ) WHERE @at IS NULL OR (created_at, item_id) < (@at, @id)
    ORDER BY created_at DESC, item_id DESC LIMIT @limit`).all({
    owner: ownerId, at: q.cursor?.at ?? null, id: q.cursor?.id ?? '', limit: q.limit + 1,
  }) as { kind: string; item_id: string; created_at: string }[];
  const page = pageOf(rows, q.limit, (last) => JSON.stringify({ cursorCreatedAt: last.created_at, cursorId: last.item_id }));
  const songs = page.items.map((row) => {
    const e = likedEntry(svc, row.kind, row.item_id, viewerId);
    return e ? { ...e, liked_at: row.created_at } : null;
  }).filter((e) => e !== null);
  return paged({ songs }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

function followedArtists(svc: Services, ownerId: string, q: { limit: number; cursor: { at: string; id: string } | null }) {
  const rows = sql(svc.db, `SELECT artist_id, created_at FROM catalog_artist_follows WHERE user_id = @owner
      AND (@at IS NULL OR (created_at, artist_id) < (@at, @id)) ORDER BY created_at DESC, artist_id DESC LIMIT @limit`).all({
    owner: ownerId, at: q.cursor?.at ?? null, id: q.cursor?.id ?? '', limit: q.limit + 1,
  }) as { artist_id: string; created_at: string }[];
  const page = pageOf(rows, q.limit, (last) => JSON.stringify({ cursorCreatedAt: last.created_at, cursorId: last.artist_id }));
  const artists = page.items.map((row) => {
    const a = catalogArtistRowById(svc.db, row.artist_id);
    return a ? { ...catalogArtist(svc, a), followed_at: row.created_at } : null;
  }).filter((a) => a !== null);
  return paged({ artists }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

/** Apple Music's catalogue format for search results. */
function appleResource(svc: Services, type: 'songs' | 'albums' | 'artists', row: CatalogSongRow | CatalogAlbumRow | CatalogArtistRow): Record<string, unknown> {
  const art = (seed: string, kind: 'cover' | 'artist') => ({ url: artUrl(svc.origins, kind, seed), width: 1000, height: 1000 });
  const base = `https://music.apple.com/us`;
  if (type === 'songs') {
    const s = row as CatalogSongRow;
    const artist = catalogArtistRowById(svc.db, s.artist_id);
    const album = s.album_id ? catalogAlbumRowById(svc.db, s.album_id) : undefined;
    return {
      id: s.source_id, type: 'songs', href: `/v1/catalog/us/songs/${s.source_id}`,
      attributes: {
        name: s.name, artistName: artist?.name ?? '', albumName: album?.name ?? '', artwork: art(s.art_seed, 'cover'),
        durationInMillis: s.duration_ms, releaseDate: s.release_date, previews: [{ url: previewUrl(svc.origins, s.id) }],
        url: `${base}/song/${s.source_id}`,
      },
    };
  }
  if (type === 'albums') {
    const a = row as CatalogAlbumRow;
    const artist = catalogArtistRowById(svc.db, a.artist_id);
    return {
      id: a.source_id, type: 'albums', href: `/v1/catalog/us/albums/${a.source_id}`,
      attributes: {
        name: a.name, artistName: artist?.name ?? '', artwork: art(a.art_seed, 'cover'), releaseDate: a.release_date, trackCount: a.track_count,
        url: `${base}/album/${a.source_id}`,
      },
    };
  }
  const ar = row as CatalogArtistRow;
  return {
    id: ar.source_id, type: 'artists', href: `/v1/catalog/us/artists/${ar.source_id}`,
    attributes: { name: ar.name, artwork: art(ar.art_seed, 'artist'), genreNames: ar.genre ? [ar.genre] : [], url: `${base}/artist/${ar.source_id}` },
  };
}

/** The library's trending lists: scored over a window, paged by (score, created_at, id). */
function scoredList(svc: Services, kind: 'songs' | 'albums' | 'artists', q: {
  limit: number; windowDays: number; cursor: { score: number; at: string; id: string } | null;
}) {
  const since = new Date(Date.now() - q.windowDays * 24 * 3600 * 1000).toISOString();
  const scoreSql = {
    songs: `SELECT s.id, s.created_at,
        (SELECT COUNT(*) FROM catalog_song_likes l WHERE l.song_id = s.id AND l.created_at >= @since) * 3
      + (SELECT COUNT(*) FROM catalog_song_saves v WHERE v.song_id = s.id AND v.created_at >= @since) * 2
      + (SELECT COUNT(*) FROM posts p WHERE p.catalog_song_id = s.id AND p.created_at >= @since) * 4 AS score
      FROM catalog_songs s`,
    albums: `SELECT a.id, a.created_at,
        (SELECT COUNT(*) FROM catalog_album_likes l WHERE l.album_id = a.id AND l.created_at >= @since) * 3
      + (SELECT COUNT(*) FROM catalog_album_saves v WHERE v.album_id = a.id AND v.created_at >= @since) * 2
      + (SELECT COUNT(*) FROM catalog_song_likes sl JOIN catalog_songs s ON s.id = sl.song_id WHERE s.album_id = a.id AND sl.created_at >= @since) AS score
      FROM catalog_albums a`,
    artists: `SELECT ar.id, ar.created_at,
        (SELECT COUNT(*) FROM catalog_artist_follows f WHERE f.artist_id = ar.id AND f.created_at >= @since) * 3
      + (SELECT COUNT(*) FROM catalog_song_likes sl JOIN catalog_songs s ON s.id = sl.song_id WHERE s.artist_id = ar.id AND sl.created_at >= @since) AS score
      FROM catalog_artists ar`,
  }[kind];
  const rows = sql(svc.db, `WITH scored AS (${scoreSql})
    SELECT id, created_at, score FROM scored
    WHERE @cs IS NULL OR (score, created_at, id) < (@cs, @at, @id)
    ORDER BY score DESC, created_at DESC, id DESC LIMIT @limit`).all({
    since, cs: q.cursor?.score ?? null, at: q.cursor?.at ?? '', id: q.cursor?.id ?? '', limit: q.limit + 1,
  }) as { id: string; created_at: string; score: number }[];
  const page = pageOf(rows, q.limit, (last) => JSON.stringify({ cursorScore: last.score, cursorCreatedAt: last.created_at, cursorId: last.id }));
  const items = page.items.map((row) => {
    if (kind === 'songs') return { ...catalogSong(svc, catalogSongRowById(svc.db, row.id)!), score: row.score };
    if (kind === 'albums') return { ...catalogAlbum(svc, catalogAlbumRowById(svc.db, row.id)!), score: row.score };
    return { ...catalogArtist(svc, catalogArtistRowById(svc.db, row.id)!), score: row.score };
  });
  return paged({ [kind]: items }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

export function registerCatalogRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/music/apple/songs/:id', 'verified', (ctx) => {
    const song = songBySourceId(svc, ctx.params.id ?? '');
    if (!song) throw notFound('Song not found', 'MUSIC_SONG_NOT_FOUND');
    const artist = catalogArtistRowById(db, song.artist_id);
    const album = song.album_id ? catalogAlbumRowById(db, song.album_id) : undefined;
    return {
      track: catalogSong(svc, song),
      artist: artist ? { id: artist.id, name: artist.name, source_id: artist.source_id } : null,
      album: album ? { id: album.id, name: album.name, source_id: album.source_id, release_date: album.release_date } : null,
      viewer: {
        isLiked: has(svc, 'SELECT 1 FROM catalog_song_likes WHERE song_id = ? AND user_id = ?', song.id, ctx.user.id),
        isSaved: has(svc, 'SELECT 1 FROM catalog_song_saves WHERE song_id = ? AND user_id = ?', song.id, ctx.user.id),
      },
    };
  });

  r.get('/music/apple/albums/:id', 'verified', (ctx) => {
    const album = albumBySourceId(svc, ctx.params.id ?? '');
    if (!album) throw notFound('Album not found', 'MUSIC_ALBUM_NOT_FOUND');
    const artist = catalogArtistRowById(db, album.artist_id);
    const songs = sql(db, 'SELECT * FROM catalog_songs WHERE album_id = ? ORDER BY track_number, created_at').all(album.id) as CatalogSongRow[];
    return {
      album: catalogAlbum(svc, album),
      artist: artist ? { id: artist.id, name: artist.name, source_id: artist.source_id } : null,
      songs: songs.map((s) => catalogSong(svc, s)),
      viewer: {
        isLiked: has(svc, 'SELECT 1 FROM catalog_album_likes WHERE album_id = ? AND user_id = ?', album.id, ctx.user.id),
        isSaved: has(svc, 'SELECT 1 FROM catalog_album_saves WHERE album_id = ? AND user_id = ?', album.id, ctx.user.id),
      },
    };
  });

  const artistDetail = (artist: CatalogArtistRow, viewerId: string) => {
    const albums = sql(db, `SELECT * FROM catalog_albums WHERE artist_id = ? AND (in_first_load = 1 OR ? = 1)
      ORDER BY release_date DESC, created_at DESC`).all(artist.id, artist.has_full_discography) as CatalogAlbumRow[];
    const songs = sql(db, `SELECT s.* FROM catalog_songs s WHERE s.artist_id = ?
      ORDER BY (SELECT COUNT(*) FROM catalog_song_likes l WHERE l.song_id = s.id) DESC, s.release_date DESC, s.id LIMIT 20`).all(artist.id) as CatalogSongRow[];
    return {
      artist: catalogArtist(svc, artist),
      albums: albums.map((a) => catalogAlbum(svc, a)),
      songs: songs.map((s) => catalogSong(svc, s)),
      viewer: {
        isFan: has(svc, 'SELECT 1 FROM catalog_artist_follows WHERE artist_id = ? AND user_id = ?', artist.id, viewerId),
        isOwner: artist.managed_by_user_id === viewerId,
      },
    };
  };

  r.get('/music/apple/artists/:id', 'verified', (ctx) => {
    const artist = artistBySourceId(svc, ctx.params.id ?? '');
    if (!artist) throw notFound('Artist not found', 'MUSIC_ARTIST_NOT_FOUND');
    return artistDetail(artist, ctx.user.id);
  });

  r.post('/music/apple/artists/:id/load-discography', 'verified', (ctx) => {
    const artist = artistBySourceId(svc, ctx.params.id ?? '');
    if (!artist) throw notFound('Artist not found', 'MUSIC_ARTIST_NOT_FOUND');
    sql(db, 'UPDATE catalog_artists SET has_full_discography = 1, updated_at = ? WHERE id = ?').run(nowIso(), artist.id);
    return { loaded: true, albumCount: countOf(db, 'catalog_albums', 'artist_id', artist.id) };
  });

  const catalogToggle = (path: string, action: string, table: string, column: string, lookup: (id: string) => unknown, what: string, on: boolean) => {
    r.post(`${path}/:id/${action}`, 'verified', (ctx) => {
      const id = pathId(ctx.params.id, what);
      if (!lookup(id)) throw notFound(`${what} not found`);
      setMark(db, table, column, ctx.user.id, id, on);
      return { [action]: true };
    });
  };
  const song = (id: string) => catalogSongRowById(db, id);
  const album = (id: string) => catalogAlbumRowById(db, id);
  const artist = (id: string) => catalogArtistRowById(db, id);
  catalogToggle('/music/songs', 'like', 'catalog_song_likes', 'song_id', song, 'Song', true);
  catalogToggle('/music/songs', 'unlike', 'catalog_song_likes', 'song_id', song, 'Song', false);
  catalogToggle('/music/songs', 'save', 'catalog_song_saves', 'song_id', song, 'Song', true);
  catalogToggle('/music/songs', 'unsave', 'catalog_song_saves', 'song_id', song, 'Song', false);
  catalogToggle('/music/albums', 'like', 'catalog_album_likes', 'album_id', album, 'Album', true);
  catalogToggle('/music/albums', 'unlike', 'catalog_album_likes', 'album_id', album, 'Album', false);
  catalogToggle('/music/albums', 'save', 'catalog_album_saves', 'album_id', album, 'Album', true);
  catalogToggle('/music/albums', 'unsave', 'catalog_album_saves', 'album_id', album, 'Album', false);
  catalogToggle('/music/artists', 'follow', 'catalog_artist_follows', 'artist_id', artist, 'Artist', true);
  catalogToggle('/music/artists', 'unfollow', 'catalog_artist_follows', 'artist_id', artist, 'Artist', false);

  r.get('/music/apple/search', 'verified', (ctx) => {
    const q = ctx.query.string('q', { required: true, max: 100 });
    const typesText = ctx.query.string('types') ?? 'songs,albums,artists';
    const types = typesText.split(',').map((t) => t.trim()).filter(Boolean);
    for (const t of types) if (t !== 'songs' && t !== 'albums' && t !== 'artists') throw fieldError('types', 'The types must be songs, albums or artists.');
    const limit = ctx.query.int('limit', { min: 1, max: 25, default: 25 });
    const like = likePattern(q);
    const results: Record<string, unknown> = {};
    if (types.includes('songs')) {
      const rows = sql(db, `SELECT s.* FROM catalog_songs s JOIN catalog_artists a ON a.id = s.artist_id WHERE s.source = 'apple_music'
        AND (s.name LIKE @like ESCAPE '\\' OR a.name LIKE @like ESCAPE '\\') ORDER BY s.name LIKE @prefix ESCAPE '\\' DESC, s.name, s.id LIMIT @limit`)
        .all({ like, prefix: like.slice(1), limit }) as CatalogSongRow[];
      results.songs = { href: `/v1/catalog/us/search?term=${encodeURIComponent(q)}&types=songs`, data: rows.map((s) => appleResource(svc, 'songs', s)) };
    }
    if (types.includes('albums')) {
      const rows = sql(db, `SELECT al.* FROM catalog_albums al JOIN catalog_artists a ON a.id = al.artist_id WHERE al.source = 'apple_music'
        AND (al.name LIKE @like ESCAPE '\\' OR a.name LIKE @like ESCAPE '\\') ORDER BY al.name, al.id LIMIT @limit`).all({ like, limit }) as CatalogAlbumRow[];
      results.albums = { href: `/v1/catalog/us/search?term=${encodeURIComponent(q)}&types=albums`, data: rows.map((a) => appleResource(svc, 'albums', a)) };
    }
    if (types.includes('artists')) {
      const rows = sql(db, `SELECT * FROM catalog_artists WHERE source = 'apple_music' AND name LIKE @like ESCAPE '\\' ORDER BY name, id LIMIT @limit`)
        .all({ like, limit }) as CatalogArtistRow[];
      results.artists = { href: `/v1/catalog/us/search?term=${encodeURIComponent(q)}&types=artists`, data: rows.map((a) => appleResource(svc, 'artists', a)) };
    }
    return { data: { results } };
  });

  // Liked and saved songs, followed artists: own and other users'.
  const listQuery = (ctx: { query: Input }, defaultLimit: number) => {
    ctx.query.oneOf('type', ['songs'] as const, 'songs');
    return {
      limit: ctx.query.int('limit', { min: 1, max: 100, default: defaultLimit }),
      cursor: createdCursor(ctx.query.string('cursorCreatedAt', { max: 300 }), ctx.query.string('cursorId', { max: 120 })),
    };
  };
  const otherUser = (viewer: UserRow, username: string): UserRow => {
    const user = visibleUserByUsername(db, viewer.id, username);
    if (!canSeeContent(db, viewer.id, user)) throw forbidden('This account is private.', 'PRIVATE_ACCOUNT');
    return user;
  };
  r.get('/music/me/liked', 'verified', (ctx) => songList(svc, ctx.user.id, ctx.user.id, 'likes', listQuery(ctx, 40)));
  r.get('/music/me/saved', 'verified', (ctx) => songList(svc, ctx.user.id, ctx.user.id, 'saves', listQuery(ctx, 40)));
  r.get('/music/users/:username/liked', 'verified', (ctx) =>
    songList(svc, otherUser(ctx.user, ctx.params.username ?? '').id, ctx.user.id, 'likes', listQuery(ctx, 30)));
  r.get('/music/me/following', 'verified', (ctx) => followedArtists(svc, ctx.user.id, listQuery(ctx, 30)));
  r.get('/music/users/:username/following', 'verified', (ctx) =>
    followedArtists(svc, otherUser(ctx.user, ctx.params.username ?? '').id, listQuery(ctx, 30)));

  for (const kind of ['songs', 'albums', 'artists'] as const) {
    r.get(`/music/library/${kind}`, 'verified', (ctx) => {
      const limit = ctx.query.int('limit', { min: 1, max: 50, default: 8 });
      const windowDays = ctx.query.int('windowDays', { min: 1, max: 365, default: 14 });
      let cursorScore = ctx.query.string('cursorScore', { max: 40 });
      let cursorCreatedAt = ctx.query.string('cursorCreatedAt', { max: 300 });
      let cursorId = ctx.query.string('cursorId', { max: 120 });
      if (cursorCreatedAt?.startsWith('{')) {
        try {
          const parsed = JSON.parse(cursorCreatedAt) as Record<string, unknown>;
          cursorScore = String(parsed.cursorScore ?? '');
          cursorCreatedAt = String(parsed.cursorCreatedAt ?? '');
          cursorId = String(parsed.cursorId ?? '');
        } catch {
          throw fieldError('cursorCreatedAt', 'The cursor created at is not valid.');
        }
      }
      let cursor: { score: number; at: string; id: string } | null = null;
      if (cursorScore !== undefined && cursorScore !== '') {
        const score = Number(cursorScore);
        if (!Number.isFinite(score) || !cursorCreatedAt || !cursorId) throw badInput('The cursor score, created at and id go together.');
        cursor = { score, at: cursorCreatedAt, id: cursorId };
      }
      return scoredList(svc, kind, { limit, windowDays, cursor });
    });
  }

}

/** Discover rails, search suggestions and the grouped search. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { CatalogAlbumRow, CatalogArtistRow, CatalogSongRow, PlaylistRow, TrackRow, UserRow } from '../db/rows.ts';
import { notBlockedSql, visibleUserSql } from '../privacy.ts';
import {
  avatarUrlOf, catalogAlbum, catalogArtist, catalogSong, creditLine, playlistImageUrl, playlistSummary, userRowById, userSummary, veltoTrack,
} from '../records.ts';
import type { Router } from '../router.ts';
import { artUrl } from '../urls.ts';
import { likePattern, prefixPattern } from '../util.ts';
import { searchVeltoTracks } from './tracks.ts';

const VISIBLE_TRACK = `JOIN users u ON u.id = t.owner_id WHERE ${visibleUserSql('u')}`;

function searchProfiles(svc: Services, viewerId: string, q: string, limit: number): UserRow[] {
  return sql(svc.db, `SELECT u.* FROM users u WHERE u.id != @viewer AND ${notBlockedSql('u')}
    AND (u.username LIKE @like ESCAPE '\\' OR u.display_name LIKE @like ESCAPE '\\')
    ORDER BY (u.username LIKE @prefix ESCAPE '\\') DESC, (SELECT COUNT(*) FROM follows f WHERE f.followee_id = u.id AND f.status = 'accepted') DESC, u.username
    LIMIT @limit`).all({ viewer: viewerId, like: likePattern(q), prefix: prefixPattern(q), limit }) as UserRow[];
}

function searchCatalog<T>(svc: Services, table: 'catalog_songs' | 'catalog_albums' | 'catalog_artists', q: string, limit: number): T[] {
  const artistJoin = table === 'catalog_artists' ? '' : 'JOIN catalog_artists a ON a.id = x.artist_id';
  const artistMatch = table === 'catalog_artists' ? '' : `OR a.name LIKE @like ESCAPE '\\'`;
  return sql(svc.db, `SELECT x.* FROM ${table} x ${artistJoin} WHERE x.name LIKE @like ESCAPE '\\' ${artistMatch}
    ORDER BY (x.name LIKE @prefix ESCAPE '\\') DESC, x.name, x.id LIMIT @limit`).all({ like: likePattern(q), prefix: prefixPattern(q), limit }) as T[];
}

function searchPlaylists(svc: Services, viewerId: string, q: string, limit: number): PlaylistRow[] {
  return sql(svc.db, `SELECT p.* FROM playlists p JOIN users u ON u.id = p.owner_id
    WHERE p.visibility = 'public' AND ${visibleUserSql('u')} AND p.name LIKE @like ESCAPE '\\'
    ORDER BY (p.name LIKE @prefix ESCAPE '\\') DESC, (SELECT COUNT(*) FROM playlist_items i WHERE i.playlist_id = p.id) DESC, p.id LIMIT @limit`)
    .all({ viewer: viewerId, like: likePattern(q), prefix: prefixPattern(q), limit }) as PlaylistRow[];
}

export function registerDiscoverRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/discover', 'verified', (ctx) => {
    const n = ctx.query.int('sectionLimit', { min: 1, max: 50, default: 10 });
    const viewer = ctx.user.id;
    const since = new Date(Date.now() - 7 * 24 * 3600 * 1000).toISOString();
    const tracks = (text: string, params: Record<string, unknown> = {}) =>
      (sql(db, text).all({ viewer, limit: n, since, ...params }) as TrackRow[]).map((t) => veltoTrack(svc, t));

    const forYou = tracks(`SELECT t.* FROM velto_tracks t ${VISIBLE_TRACK} AND t.owner_id != @viewer
      AND NOT EXISTS (SELECT 1 FROM track_likes l WHERE l.track_id = t.id AND l.user_id = @viewer)
      ORDER BY EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = @viewer AND f.followee_id = t.owner_id AND f.status = 'accepted') DESC,
        (SELECT COUNT(*) FROM track_likes l WHERE l.track_id = t.id) DESC, t.created_at DESC, t.id LIMIT @limit`);
    const trending = tracks(`SELECT t.* FROM velto_tracks t ${VISIBLE_TRACK}
      ORDER BY (SELECT COUNT(*) FROM track_plays p WHERE p.track_id = t.id AND p.created_at >= @since) DESC, t.created_at DESC, t.id LIMIT @limit`);
    const fresh = tracks(`SELECT t.* FROM velto_tracks t ${VISIBLE_TRACK} ORDER BY t.created_at DESC, t.id LIMIT @limit`);
    const playlists = (sql(db, `SELECT p.* FROM playlists p JOIN users u ON u.id = p.owner_id
      WHERE p.visibility = 'public' AND ${visibleUserSql('u')}
      ORDER BY (SELECT COUNT(*) FROM playlist_items i WHERE i.playlist_id = p.id) DESC, p.created_at DESC, p.id LIMIT @limit`)
      .all({ viewer, limit: n }) as PlaylistRow[]).map((p) => playlistSummary(svc, p));
    const profiles = (sql(db, `SELECT u.* FROM users u WHERE u.id != @viewer AND ${notBlockedSql('u')}
      ORDER BY (SELECT COUNT(*) FROM follows f WHERE f.followee_id = u.id AND f.status = 'accepted') DESC, u.username LIMIT @limit`)
      .all({ viewer, limit: n }) as UserRow[]).map((u) => userSummary(svc, u));

    // The spotlight changes once a day.
    const artists = sql(db, 'SELECT * FROM catalog_artists ORDER BY id').all() as CatalogArtistRow[];
    const day = Math.floor(Date.now() / (24 * 3600 * 1000));
    const spot = artists.length ? artists[day % artists.length]! : undefined;
    const albumCount = spot ? (sql(db, 'SELECT COUNT(*) AS n FROM catalog_albums WHERE artist_id = ?').get(spot.id) as { n: number }).n : 0;
    const artistSpotlight = spot
      ? {
        id: spot.id, name: spot.name, source: spot.source, source_id: spot.source_id,
        subtitle: `${spot.genre ? `${spot.genre[0]!.toUpperCase()}${spot.genre.slice(1)} · ` : ''}${albumCount} album${albumCount === 1 ? '' : 's'} on Apple Music`,
        image_url: artUrl(svc.origins, 'artist', spot.art_seed),
        link: `https://music.apple.com/us/artist/${encodeURIComponent(spot.source_id)}`,
      }
      : null;

    return {
      sections: {
        artistSpotlight, forYou, trendingVeltoTracks: trending, newVeltoReleases: fresh, featuredPlaylists: playlists, popularProfiles: profiles,
      },
    };
  });

  r.get('/search/suggestions', 'verified', (ctx) => {
    const q = ctx.query.string('q', { max: 100 }) ?? '';
    const limit = ctx.query.int('limit', { min: 1, max: 50, default: 12 });
    if (q.length < 1) return { suggestions: [] };
    const per = Math.max(2, Math.ceil(limit / 4));
    const groups: Record<string, unknown>[][] = [
      searchProfiles(svc, ctx.user.id, q, per).map((u) => ({
        type: 'profile', id: u.id, title: `@${u.username}`, subtitle: u.display_name ?? '', image_url: avatarUrlOf(svc, u), payload: { username: u.username },
      })),
      searchVeltoTracks(svc, ctx.user.id, q, per).map((t) => ({
        type: 'velto_track', id: t.id, title: t.name, subtitle: creditLine(svc, t.id, userRowById(db, t.owner_id)) ?? '',
        image_url: artUrl(svc.origins, 'cover', t.art_seed), payload: { source: 'velto' },
      })),
      searchCatalog<CatalogArtistRow>(svc, 'catalog_artists', q, per).map((a) => ({
        type: 'artist', id: a.id, title: a.name, subtitle: 'Artist', image_url: artUrl(svc.origins, 'artist', a.art_seed),
        payload: { source: a.source, source_id: a.source_id },
      })),
      searchCatalog<CatalogSongRow>(svc, 'catalog_songs', q, per).map((s) => {
        const rec = catalogSong(svc, s);
        return { type: 'track', id: s.id, title: s.name, subtitle: rec.artist_name ?? '', image_url: rec.artwork_url, payload: { source: s.source, source_id: s.source_id } };
      }),
      searchCatalog<CatalogAlbumRow>(svc, 'catalog_albums', q, per).map((a) => {
        const rec = catalogAlbum(svc, a);
        return { type: 'album', id: a.id, title: a.name, subtitle: rec.artist_name ?? '', image_url: rec.artwork_url, payload: { source: a.source, source_id: a.source_id } };
      }),
      searchPlaylists(svc, ctx.user.id, q, per).map((p) => ({
        type: 'playlist', id: p.id, title: p.name, subtitle: 'Playlist', image_url: playlistImageUrl(svc, p), payload: {},
      })),
      (sql(db, `SELECT * FROM badges WHERE text LIKE ? ESCAPE '\\' ORDER BY text LIMIT ?`).all(likePattern(q), per) as { id: string; text: string }[])
        .map((b) => ({ type: 'badge', id: b.id, title: b.text, subtitle: 'Badge', image_url: null, payload: {} })),
    ];
    // Take from each group in turn so every kind gets a place.
    const suggestions: Record<string, unknown>[] = [];
    for (let i = 0; suggestions.length < limit && groups.some((g) => g.length > i); i++) {
      for (const g of groups) if (g[i] && suggestions.length < limit) suggestions.push(g[i]!);
    }
    return { suggestions };
  });

  r.get('/search', 'verified', (ctx) => {
    const q = ctx.query.string('q', { required: true, max: 100 });
    const n = ctx.query.int('perTypeLimit', { min: 1, max: 50, default: 10 });
    return {
      query: q,
      results: {
        profiles: searchProfiles(svc, ctx.user.id, q, n).map((u) => userSummary(svc, u)),
        artists: searchCatalog<CatalogArtistRow>(svc, 'catalog_artists', q, n).map((a) => catalogArtist(svc, a)),
        veltoTracks: searchVeltoTracks(svc, ctx.user.id, q, n).map((t) => veltoTrack(svc, t)),
        tracks: searchCatalog<CatalogSongRow>(svc, 'catalog_songs', q, n).map((s) => catalogSong(svc, s)),
        albums: searchCatalog<CatalogAlbumRow>(svc, 'catalog_albums', q, n).map((a) => catalogAlbum(svc, a)),
        playlists: searchPlaylists(svc, ctx.user.id, q, n).map((p) => playlistSummary(svc, p)),
      },
    };
  });
}

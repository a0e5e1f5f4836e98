/** Playlists: own list, detail with items, create, update, delete, cover image, items and track membership. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { PlaylistRow, TrackRow, UserRow } from '../db/rows.ts';
import { badInput, forbidden, notFound } from '../envelope.ts';
import { fieldError, pathId } from '../input.ts';
import { canSeeContent, visibleUserByUsername } from '../privacy.ts';
import { playlistSummary, trackRowById, userRowById, veltoTrack } from '../records.ts';
import type { Router } from '../router.ts';
import { finishedUpload, issueUpload } from '../uploads.ts';
import { objectKeyFromUrl } from '../urls.ts';
import { decodeCursor, encodeCursor, newId, nowIso, pageOf } from '../util.ts';
import { visibleTrack } from './tracks.ts';

const VISIBILITIES = ['public', 'unlisted', 'private'] as const;
const MAX_ITEMS = 2000;

/** A playlist the viewer may open (private ones only by their owner), or 404. */
function openablePlaylist(svc: Services, viewerId: string, id: string): PlaylistRow {
  const p = sql(svc.db, 'SELECT * FROM playlists WHERE id = ?').get(pathId(id, 'Playlist')) as PlaylistRow | undefined;
  const owner = p ? userRowById(svc.db, p.owner_id) : undefined;
  if (!p || !owner || (p.visibility === 'private' && p.owner_id !== viewerId) || !canSeeContent(svc.db, viewerId, owner)) {
    throw notFound('Playlist not found', 'PLAYLIST_NOT_FOUND');
  }
  return p;
}

function ownPlaylist(svc: Services, viewerId: string, id: string): PlaylistRow {
  const p = openablePlaylist(svc, viewerId, id);
  if (p.owner_id !== viewerId) throw forbidden('Only the owner can change this playlist.');
  return p;
}

function playlistDetail(svc: Services, p: PlaylistRow, viewerId: string, limit: number, cursor: string | undefined): Record<string, unknown> {
  const c = decodeCursor(cursor, ['pos'] as const);
  const rows = sql(svc.db, `SELECT * FROM playlist_items WHERE playlist_id = ? AND position > ? ORDER BY position LIMIT ?`)
    .all(p.id, c ? Number(c.pos) : 0, limit + 1) as { id: string; track_id: string | null; position: number; added_at: string }[];
  const page = pageOf(rows, limit, (last) => encodeCursor({ pos: last.position }));
  const items = page.items.map((item) => {
    const track = item.track_id ? trackRowById(svc.db, item.track_id) : undefined;
    const owner = track ? userRowById(svc.db, track.owner_id) : undefined;
    const visible = track && owner && canSeeContent(svc.db, viewerId, owner);
    return { id: item.id, position: item.position, added_at: item.added_at, track: visible ? veltoTrack(svc, track) : null };
  });
  return { ...playlistSummary(svc, p), items, pagination: { nextCursor: page.nextCursor, hasMore: page.hasMore } };
}

function coverUpload(svc: Services, userId: string, playlistId: string, hasImage: boolean, format: string | undefined) {
  if (!hasImage) return undefined;
  if (format !== undefined && format !== 'jpeg') throw fieldError('format', 'Covers are uploaded as JPEG.');
  const grant = issueUpload(svc, userId, 'playlist_cover', playlistId);
  return { uploadUrl: grant.uploadUrl, maxBytes: grant.maxBytes, contentType: grant.contentType, objectKey: grant.objectKey, publicUrl: grant.publicUrl };
}

export function userPlaylists(svc: Services, viewer: UserRow, owner: UserRow): Record<string, unknown>[] {
  const self = viewer.id === owner.id;
  const rows = sql(svc.db, `SELECT * FROM playlists WHERE owner_id = ? ${self ? '' : `AND visibility = 'public'`} ORDER BY created_at DESC, id DESC LIMIT 200`)
    .all(owner.id) as PlaylistRow[];
  return rows.map((p) => playlistSummary(svc, p));
}

export function registerPlaylistRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/me/playlists', 'verified', (ctx) => {
    const given = ctx.query.has('limit') || ctx.query.has('cursor');
    const limit = ctx.query.int('limit', { min: 1, max: 100, default: given ? 30 : 200 });
    const c = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['t', 'id'] as const);
    const rows = sql(db, `SELECT * FROM playlists WHERE owner_id = @owner AND (@t IS NULL OR (created_at, id) < (@t, @id))
      ORDER BY created_at DESC, id DESC LIMIT @limit`).all({ owner: ctx.user.id, t: c?.t ?? null, id: c?.id ?? '', limit: limit + 1 }) as PlaylistRow[];
    const page = pageOf(rows, limit, (last) => encodeCursor({ t: last.created_at, id: last.id }));
    return { playlists: page.items.map((p) => playlistSummary(svc, p)), pagination: { nextCursor: page.nextCursor, hasMore: page.hasMore } };
  });

  r.get('/me/playlists/track-membership', 'verified', (ctx) => {
    const trackId = ctx.query.id('veltoTrackId', true);
    const rows = sql(db, `SELECT i.playlist_id AS playlistId, MIN(i.position) AS position FROM playlist_items i JOIN playlists p ON p.id = i.playlist_id
      WHERE p.owner_id = ? AND i.track_id = ? GROUP BY i.playlist_id`).all(ctx.user.id, trackId) as { playlistId: string; position: number }[];
    const memberships = rows.map((row) => {
      const item = sql(db, 'SELECT id FROM playlist_items WHERE playlist_id = ? AND position = ?').get(row.playlistId, row.position) as { id: string };
      return { playlistId: row.playlistId, itemId: item.id };
    });
    return { memberships };
  });

  r.get('/users/:username/playlists', 'verified', (ctx) => {
    const owner = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    if (!canSeeContent(db, ctx.user.id, owner)) throw forbidden('This account is private.', 'PRIVATE_ACCOUNT');
    return { playlists: userPlaylists(svc, ctx.user, owner) };
  });

  r.post('/playlists/create', 'verified', (ctx) => {
    const b = ctx.body;
    const name = b.string('name', { required: true, max: 100 });
    const description = b.string('description', { max: 1000 }) ?? null;
    const visibility = b.oneOf('visibility', VISIBILITIES, 'public');
    const hasImage = b.bool('has_image', false);
    const format = b.string('format');
    const count = (sql(db, 'SELECT COUNT(*) AS n FROM playlists WHERE owner_id = ?').get(ctx.user.id) as { n: number }).n;
    if (count >= 500) throw badInput('You have too many playlists.');
    const id = newId('pl');
    const now = nowIso();
    if (format !== undefined && format !== 'jpeg') throw fieldError('format', 'Covers are uploaded as JPEG.');
    const upload = db.transaction(() => {
      sql(db, `INSERT INTO playlists (id, owner_id, name, description, visibility, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)`)
        .run(id, ctx.user.id, name, description, visibility, now, now);
      return coverUpload(svc, ctx.user.id, id, hasImage, format);
    })();
    const playlist = playlistSummary(svc, sql(db, 'SELECT * FROM playlists WHERE id = ?').get(id) as PlaylistRow);
    return { playlist, playlistId: id, ...(upload ? { upload } : {}) };
  });

  r.get('/playlists/:id', 'verified', (ctx) => {
    const p = openablePlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    const limit = ctx.query.int('limit', { min: 1, max: 100, default: 30 });
    return { playlist: playlistDetail(svc, p, ctx.user.id, limit, ctx.query.string('cursor', { max: 300 })) };
  });

  r.post('/playlists/:id/update', 'verified', (ctx) => {
    const p = ownPlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    const b = ctx.body;
    const changes: Record<string, string | null> = {};
    if (b.raw('name') !== undefined) changes.name = b.string('name', { required: true, max: 100 });
    if (b.raw('description') !== undefined) changes.description = b.string('description', { max: 1000, allowEmpty: true }) || null;
    const visibility = b.oneOf('visibility', VISIBILITIES);
    if (visibility) changes.visibility = visibility;
    const upload = coverUpload(svc, ctx.user.id, p.id, b.bool('has_image', false), b.string('format'));
    const columns = Object.keys(changes);
    sql(db, `UPDATE playlists SET ${columns.map((c) => `${c} = @${c}, `).join('')}updated_at = @now WHERE id = @id`).run({ ...changes, now: nowIso(), id: p.id });
    const playlist = playlistSummary(svc, sql(db, 'SELECT * FROM playlists WHERE id = ?').get(p.id) as PlaylistRow);
    return { playlist, ...(upload ? { upload } : {}) };
  });

  r.post('/playlists/:id/delete', 'verified', (ctx) => {
    const p = ownPlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    sql(db, 'DELETE FROM playlists WHERE id = ?').run(p.id);
    return { deleted: true };
  });

  r.post('/playlists/:id/image', 'verified', (ctx) => {
    const p = ownPlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    const url = ctx.body.string('image_url', { required: true, max: 500 });
    const key = objectKeyFromUrl(svc.origins, url);
    if (!key || !finishedUpload(svc, key, ctx.user.id, 'playlist_cover', p.id)) throw fieldError('image_url', 'Upload the cover for this playlist first.');
    sql(db, 'UPDATE playlists SET image_key = ?, updated_at = ? WHERE id = ?').run(key, nowIso(), p.id);
    return { image_url: url };
  });

  r.post('/playlists/:id/items/add', 'verified', (ctx) => {
    const p = ownPlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    const track: TrackRow = visibleTrack(svc, ctx.user.id, ctx.body.id('veltoTrackId', true));
    const id = newId('pli');
    db.transaction(() => {
      const stats = sql(db, 'SELECT COUNT(*) AS n, COALESCE(MAX(position), 0) AS last FROM playlist_items WHERE playlist_id = ?').get(p.id) as { n: number; last: number };
      if (stats.n >= MAX_ITEMS) throw badInput(`A playlist holds at most ${MAX_ITEMS} tracks.`);
      const now = nowIso();
      sql(db, 'INSERT INTO playlist_items (id, playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?, ?)').run(id, p.id, track.id, stats.last + 1, now);
      sql(db, 'UPDATE playlists SET updated_at = ? WHERE id = ?').run(now, p.id);
    })();
    return { itemId: id };
  });

  r.post('/playlists/:id/items/:itemId/delete', 'verified', (ctx) => {
    const p = ownPlaylist(svc, ctx.user.id, ctx.params.id ?? '');
    const res = sql(db, 'DELETE FROM playlist_items WHERE id = ? AND playlist_id = ?').run(pathId(ctx.params.itemId, 'Playlist item'), p.id);
    if (res.changes !== 1) throw notFound('Playlist item not found', 'PLAYLIST_ITEM_NOT_FOUND');
    sql(db, 'UPDATE playlists SET updated_at = ? WHERE id = ?').run(nowIso(), p.id);
    return { deleted: true };
  });
}

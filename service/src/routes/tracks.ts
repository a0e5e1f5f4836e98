/** Velto tracks: detail, play reports, likes and saves, lyrics, releases and search. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { countOf, setMark } from '../db/marks.ts';
import type { ReleaseRow, TrackRow, UserRow } from '../db/rows.ts';
import { notFound } from '../envelope.ts';
import { pathId } from '../input.ts';
import { canSeeContent, visibleUserSql } from '../privacy.ts';
import { releaseRecord, trackRowById, userRowById, veltoTrack } from '../records.ts';
import type { Router } from '../router.ts';
import { likePattern, nowIso, parseJson, prefixPattern } from '../util.ts';

/** A velto track the viewer may see, or 404. */
export function visibleTrack(svc: Services, viewerId: string, id: string): TrackRow {
  const track = trackRowById(svc.db, pathId(id, 'Track'));
  const owner = track ? userRowById(svc.db, track.owner_id) : undefined;
  if (!track || !owner || !canSeeContent(svc.db, viewerId, owner)) throw notFound('Track not found', 'MUSIC_VELTO_SONG_NOT_FOUND');
  return track;
}

export function trackViewer(svc: Services, trackId: string, viewerId: string): { isLiked: boolean; isSaved: boolean } {
  return {
    isLiked: !!sql(svc.db, 'SELECT 1 FROM track_likes WHERE track_id = ? AND user_id = ?').get(trackId, viewerId),
    isSaved: !!sql(svc.db, 'SELECT 1 FROM track_saves WHERE track_id = ? AND user_id = ?').get(trackId, viewerId),
  };
}

/** Visible velto tracks whose title or artist matches the text, best matches first. */
export function searchVeltoTracks(svc: Services, viewerId: string, q: string, limit: number): TrackRow[] {
  if (!q) return [];
  return sql(svc.db, `SELECT t.* FROM velto_tracks t JOIN users u ON u.id = t.owner_id
    WHERE ${visibleUserSql('u')}
      AND (t.name LIKE @like ESCAPE '\\' OR u.username LIKE @like ESCAPE '\\' OR u.display_name LIKE @like ESCAPE '\\'
        OR EXISTS (SELECT 1 FROM track_artists ta JOIN users a ON a.id = ta.user_id WHERE ta.track_id = t.id AND (a.display_name LIKE @like ESCAPE '\\' OR a.username LIKE @like ESCAPE '\\')))
    ORDER BY (t.name LIKE @prefix ESCAPE '\\') DESC, (SELECT COUNT(*) FROM track_likes l WHERE l.track_id = t.id) DESC, t.created_at DESC, t.id
    LIMIT @limit`).all({ viewer: viewerId, like: likePattern(q), prefix: prefixPattern(q), limit }) as TrackRow[];
}

export function registerTrackRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/music/velto/songs/:id', 'verified', (ctx) => {
    const track = visibleTrack(svc, ctx.user.id, ctx.params.id ?? '');
    return { track: veltoTrack(svc, track), viewer: trackViewer(svc, track.id, ctx.user.id) };
  });

  r.post('/music/velto/songs/:id/play', 'verified', (ctx) => {
    const track = visibleTrack(svc, ctx.user.id, ctx.params.id ?? '');
    const listenMs = ctx.body.int('listenMs', { min: 0, max: 24 * 3600 * 1000, required: true })!;
    const source = ctx.body.string('source', { max: 200 }) ?? null;
    const completed = ctx.body.bool('completed', false);
    const appVersion = ctx.body.string('appVersion', { max: 40 }) ?? null;
    sql(db, `INSERT INTO track_plays (track_id, user_id, listen_ms, source, completed, app_version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)`)
      .run(track.id, ctx.user.id, listenMs, source, completed ? 1 : 0, appVersion, nowIso());
    return { recorded: true };
  });

  const toggle = (action: string, table: 'track_likes' | 'track_saves', on: boolean) => {
    r.post(`/music/velto/songs/:id/${action}`, 'verified', (ctx) => {
      const track = visibleTrack(svc, ctx.user.id, ctx.params.id ?? '');
      setMark(db, table, 'track_id', ctx.user.id, track.id, on);
      const count = countOf(db, table, 'track_id', track.id);
      return table === 'track_likes' ? { liked: on, like_count: count } : { saved: on, save_count: count };
    });
  };
  toggle('like', 'track_likes', true);
  toggle('unlike', 'track_likes', false);
  toggle('save', 'track_saves', true);
  toggle('unsave', 'track_saves', false);

  r.get('/music/velto/songs/:id/lyrics', 'verified', (ctx) => {
    const track = visibleTrack(svc, ctx.user.id, ctx.params.id ?? '');
    const row = sql(db, 'SELECT * FROM lyrics WHERE track_id = ?').get(track.id) as
      | { is_synced: number; lines_json: string; original_language: string; has_translation: number; plain_text: string }
      | undefined;
    if (!row) throw notFound('This track has no lyrics.', 'MUSIC_VELTO_SONG_LYRICS_NOT_FOUND');
    return {
      lyrics: {
        track_id: track.id,
        is_synced: !!row.is_synced,
        lyrics_json: parseJson(row.lines_json, []),
        original_language: row.original_language,
        has_translation: !!row.has_translation,
        plain_text: row.plain_text,
      },
    };
  });

  r.get('/music/velto/search', 'verified', (ctx) => {
    const q = ctx.query.string('q', { max: 100 }) ?? '';
    const limit = ctx.query.int('limit', { min: 1, max: 50, default: 20 });
    const tracks = searchVeltoTracks(svc, ctx.user.id, q, limit).map((t) => veltoTrack(svc, t));
    return { tracks };
  });

  r.get('/music/velto/releases/:id', 'verified', (ctx) => {
    const release = sql(db, 'SELECT * FROM releases WHERE id = ?').get(pathId(ctx.params.id, 'Release')) as ReleaseRow | undefined;
    const owner = release ? (userRowById(db, release.owner_id) as UserRow | undefined) : undefined;
    if (!release || !owner || !canSeeContent(db, ctx.user.id, owner)) throw notFound('Release not found', 'MUSIC_VELTO_RELEASE_NOT_FOUND');
    const tracks = sql(db, 'SELECT * FROM velto_tracks WHERE release_id = ? ORDER BY position, created_at').all(release.id) as TrackRow[];
    return {
      album: releaseRecord(svc, release, tracks.length),
      owner: { id: owner.id, username: owner.username, display_name: owner.display_name },
      tracks: tracks.map((t) => veltoTrack(svc, t)),
    };
  });
}

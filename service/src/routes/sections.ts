/** Profile sections: posts, reposts and discography, own and other users'. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { PostRow, UserRow } from '../db/rows.ts';
import { forbidden } from '../envelope.ts';
import { canSeeContent, visibleUserByUsername, visibleUserSql } from '../privacy.ts';
import { postRecord, postViewer } from '../records.ts';
import { paged, type AuthedCtx, type Router } from '../router.ts';
import { artUrl } from '../urls.ts';
import { decodeCursor, encodeCursor, pageOf } from '../util.ts';
import { postsPage } from './feed.ts';

const DISCOGRAPHY_TYPES = ['all', 'album', 'ep', 'single', 'mixtape'] as const;

function sectionOwner(svc: Services, ctx: AuthedCtx): UserRow {
  if (ctx.params.username === undefined) return ctx.user;
  const user = visibleUserByUsername(svc.db, ctx.user.id, ctx.params.username);
  if (!canSeeContent(svc.db, ctx.user.id, user)) throw forbidden('This account is private.', 'PRIVATE_ACCOUNT');
  return user;
}

function posts(svc: Services, ctx: AuthedCtx) {
  const owner = sectionOwner(svc, ctx);
  const limit = ctx.query.int('limit', { min: 1, max: 60, default: 24 });
  const page = postsPage(svc, ctx.user.id, { ownerId: owner.id, limit, cursor: ctx.query.string('cursor', { max: 300 }) });
  return paged({ posts: page.items.map((p) => postRecord(svc, p, ctx.user.id)) }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

function reposts(svc: Services, ctx: AuthedCtx) {
  const owner = sectionOwner(svc, ctx);
  const limit = ctx.query.int('limit', { min: 1, max: 60, default: 24 });
  const c = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['t', 'id'] as const);
  const rows = sql(svc.db, `SELECT p.*, r.created_at AS reposted_at FROM post_reposts r JOIN posts p ON p.id = r.post_id JOIN users u ON u.id = p.owner_id
    WHERE r.user_id = @owner AND ${visibleUserSql('u')} AND (@t IS NULL OR (r.created_at, p.id) < (@t, @id))
    ORDER BY r.created_at DESC, p.id DESC LIMIT @limit`).all({
    owner: owner.id, viewer: ctx.user.id, t: c?.t ?? null, id: c?.id ?? '', limit: limit + 1,
  }) as (PostRow & { reposted_at: string })[];
  const page = pageOf(rows, limit, (last) => encodeCursor({ t: last.reposted_at, id: last.id }));
  const items = page.items.map((row) => {
    const post = postRecord(svc, row, ctx.user.id, false);
    return { post, viewer: postViewer(svc.db, row.id, ctx.user.id), reposted_at: row.reposted_at };
  });
  return paged({ posts: items }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

interface DiscographyRow {
  id: string;
  type: string;
  title: string;
  art_seed: string;
  release_date: string;
  track_count: number;
}

/** Releases (albums, EPs, mixtapes) and singles (tracks outside a release), newest first by (release_date, id). */
function discography(svc: Services, ctx: AuthedCtx) {
  const owner = sectionOwner(svc, ctx);
  const type = ctx.query.oneOf('type', DISCOGRAPHY_TYPES, 'all');
  const limit = ctx.query.int('limit', { min: 1, max: 100, default: 30 });
  const c = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['d', 'id'] as const);
  const base = `SELECT * FROM (
      SELECT r.id, r.release_type AS type, r.name AS title, r.art_seed, COALESCE(r.release_date, substr(r.created_at, 1, 10)) AS release_date,
        (SELECT COUNT(*) FROM velto_tracks t WHERE t.release_id = r.id) AS track_count
      FROM releases r WHERE r.owner_id = @owner
      UNION ALL
      SELECT t.id, 'single', t.name, t.art_seed, COALESCE(t.release_date, substr(t.created_at, 1, 10)), 1
      FROM velto_tracks t WHERE t.owner_id = @owner AND t.release_id IS NULL
    ) WHERE (@type = 'all' OR type = @type)`;
  const params = { owner: owner.id, type };
  const rows = sql(svc.db, `${base} AND (@d IS NULL OR (release_date, id) < (@d, @id)) ORDER BY release_date DESC, id DESC LIMIT @limit`)
    .all({ ...params, d: c?.d ?? null, id: c?.id ?? '', limit: limit + 1 }) as DiscographyRow[];
  const latest = sql(svc.db, `${base} ORDER BY release_date DESC, id DESC LIMIT 1`).get(params) as DiscographyRow | undefined;
  const record = (row: DiscographyRow) => ({
    id: row.id, type: row.type, title: row.title, name: row.title, image_url: artUrl(svc.origins, 'cover', row.art_seed),
    release_date: row.release_date, track_count: row.track_count,
  });
  const page = pageOf(rows, limit, (last) => encodeCursor({ d: last.release_date, id: last.id }));
  return paged(
    { latest_release: latest ? record(latest) : null, items: page.items.map(record) },
    { nextCursor: page.nextCursor, hasMore: page.hasMore },
  );
}

export function registerSectionRoutes(r: Router, svc: Services): void {
  r.get('/me/posts', 'verified', (ctx) => posts(svc, ctx));
  r.get('/users/:username/posts', 'verified', (ctx) => posts(svc, ctx));
  r.get('/me/reposts', 'verified', (ctx) => reposts(svc, ctx));
  r.get('/users/:username/reposts', 'verified', (ctx) => reposts(svc, ctx));
  r.get('/me/discography', 'verified', (ctx) => discography(svc, ctx));
  r.get('/users/:username/discography', 'verified', (ctx) => discography(svc, ctx));
}

/** The home feed, impressions and posts: detail, likes, reposts, shares, deletion, likers and reposters. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { countOf, setMark } from '../db/marks.ts';
import type { PostRow, UserRow } from '../db/rows.ts';
import { forbidden, notFound } from '../envelope.ts';
import { pathId } from '../input.ts';
import { canSeeContent, notBlockedSql, visibleUserSql } from '../privacy.ts';
import { postRecord, userRowById, userSummary } from '../records.ts';
import { paged, type AuthedCtx, type Router } from '../router.ts';
import { createdCursor, decodeCursor, encodeCursor, nowIso, pageOf } from '../util.ts';

/** A post the viewer may see, or 404. */
export function visiblePost(svc: Services, viewerId: string, id: string): PostRow {
  const post = sql(svc.db, 'SELECT * FROM posts WHERE id = ?').get(pathId(id, 'Post')) as PostRow | undefined;
  const owner = post ? userRowById(svc.db, post.owner_id) : undefined;
  if (!post || !owner || !canSeeContent(svc.db, viewerId, owner)) throw notFound('Post not found', 'POST_NOT_FOUND');
  return post;
}

export function feedItem(svc: Services, post: PostRow, viewerId: string): Record<string, unknown> {
  const record = postRecord(svc, post, viewerId);
  const viewer = record.viewer;
  delete record.viewer;
  return { type: 'post', post: record, viewer };
}

/** Posts by `owner` (or everyone the viewer may see), newest first, by (created_at, id). */
export function postsPage(svc: Services, viewerId: string, opts: { ownerId?: string; limit: number; cursor?: string }) {
  const c = decodeCursor(opts.cursor, ['t', 'id'] as const);
  const rows = sql(svc.db, `SELECT p.* FROM posts p JOIN users u ON u.id = p.owner_id
    WHERE ${visibleUserSql('u')} ${opts.ownerId ? 'AND p.owner_id = @owner' : ''}
      AND (@t IS NULL OR (p.created_at, p.id) < (@t, @id))
    ORDER BY p.created_at DESC, p.id DESC LIMIT @limit`).all({
    viewer: viewerId, owner: opts.ownerId ?? null, t: c?.t ?? null, id: c?.id ?? '', limit: opts.limit + 1,
  }) as PostRow[];
  return pageOf(rows, opts.limit, (last) => encodeCursor({ t: last.created_at, id: last.id }));
}

export function registerFeedRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/feed/home', 'verified', (ctx) => {
    const limit = ctx.query.int('limit', { min: 1, max: 30, default: 8 });
    const page = postsPage(svc, ctx.user.id, { limit, cursor: ctx.query.string('cursor', { max: 300 }) });
    return paged({ items: page.items.map((p) => feedItem(svc, p, ctx.user.id)) }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
  });

  r.post('/feed/impression', 'verified', (ctx) => {
    const entityType = ctx.body.oneOf('entityType', ['post'] as const, 'post');
    const post = visiblePost(svc, ctx.user.id, ctx.body.id('entityId', true));
    sql(db, 'INSERT INTO impressions (user_id, entity_type, entity_id, created_at) VALUES (?, ?, ?, ?)').run(ctx.user.id, entityType, post.id, nowIso());
    return { recorded: true };
  });

  r.get('/posts/:id', 'verified', (ctx) => {
    const item = feedItem(svc, visiblePost(svc, ctx.user.id, ctx.params.id ?? ''), ctx.user.id);
    return { post: item.post, viewer: item.viewer };
  });

  const toggle = (action: string, table: 'post_likes' | 'post_reposts', on: boolean) => {
    r.post(`/posts/:id/${action}`, 'verified', (ctx) => {
      const post = visiblePost(svc, ctx.user.id, ctx.params.id ?? '');
      setMark(db, table, 'post_id', ctx.user.id, post.id, on);
      const count = countOf(db, table, 'post_id', post.id);
      return table === 'post_likes' ? { liked: on, like_count: count } : { reposted: on, repost_count: count };
    });
  };
  toggle('like', 'post_likes', true);
  toggle('unlike', 'post_likes', false);
  toggle('repost', 'post_reposts', true);
  toggle('unrepost', 'post_reposts', false);

  r.post('/posts/:id/share', 'verified', (ctx) => {
    const post = visiblePost(svc, ctx.user.id, ctx.params.id ?? '');
    sql(db, 'INSERT INTO post_shares (user_id, post_id, created_at) VALUES (?, ?, ?)').run(ctx.user.id, post.id, nowIso());
    return { recorded: true };
  });

  r.post('/posts/:id/delete', 'verified', (ctx) => {
    const post = visiblePost(svc, ctx.user.id, ctx.params.id ?? '');
    if (post.owner_id !== ctx.user.id) throw forbidden('You can only delete your own posts.');
    db.transaction(() => {
      sql(db, `DELETE FROM comments WHERE target_type = 'post' AND target_id = ?`).run(post.id);
      sql(db, `DELETE FROM impressions WHERE entity_type = 'post' AND entity_id = ?`).run(post.id);
      sql(db, 'DELETE FROM posts WHERE id = ?').run(post.id);
    })();
    return { deleted: true };
  });

  const people = (table: 'post_likes' | 'post_reposts') => (ctx: AuthedCtx) => {
    const post = visiblePost(svc, ctx.user.id, ctx.params.id ?? '');
    const limit = ctx.query.int('limit', { min: 1, max: 100, default: 30 });
    const cursor = createdCursor(ctx.query.string('cursorCreatedAt', { max: 300 }), ctx.query.string('cursorUserId', { max: 120 }), 'cursorUserId');
    const rows = sql(db, `SELECT x.created_at AS at, u.* FROM ${table} x JOIN users u ON u.id = x.user_id
      WHERE x.post_id = @post AND ${notBlockedSql('u')} AND (@at IS NULL OR (x.created_at, u.id) < (@at, @id))
      ORDER BY x.created_at DESC, u.id DESC LIMIT @limit`).all({
      post: post.id, viewer: ctx.user.id, at: cursor?.at ?? null, id: cursor?.id ?? '', limit: limit + 1,
    }) as (UserRow & { at: string })[];
    const page = pageOf(rows, limit, (last) => JSON.stringify({ cursorCreatedAt: last.at, cursorUserId: last.id }));
    return paged({ users: page.items.map((u) => userSummary(svc, u)) }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
  };
  r.get('/posts/:id/likes', 'verified', people('post_likes'));
  r.get('/posts/:id/reposts', 'verified', people('post_reposts'));
}

/**
 * Comment threads on velto tracks and posts: one level of replies, likes, and for the owner of what is
 * commented on: pins and hides. The author or that owner deletes. Hidden comments reach only that owner.
 */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { setMark } from '../db/marks.ts';
import type { CommentRow } from '../db/rows.ts';
import { badInput, forbidden, notFound } from '../envelope.ts';
import { fieldError, pathId } from '../input.ts';
import { isBlockedEither, notBlockedSql } from '../privacy.ts';
import { commentRecord } from '../records.ts';
import { paged, type AuthedCtx, type Router } from '../router.ts';
import { decodeCursor, encodeCursor, newId, nowIso, pageOf } from '../util.ts';
import { visiblePost } from './feed.ts';
import { visibleTrack } from './tracks.ts';

type TargetType = 'track' | 'post';

interface Target {
  type: TargetType;
  id: string;
  ownerId: string;
}

function target(svc: Services, viewerId: string, type: TargetType, id: string): Target {
  if (type === 'track') {
    const t = visibleTrack(svc, viewerId, id);
    return { type, id: t.id, ownerId: t.owner_id };
  }
  const p = visiblePost(svc, viewerId, id);
  return { type, id: p.id, ownerId: p.owner_id };
}

/** A comment the viewer may see (its target visible, not hidden from them, no block with its author), or 404. */
function visibleComment(svc: Services, viewerId: string, id: string): { comment: CommentRow; target: Target } {
  const comment = sql(svc.db, 'SELECT * FROM comments WHERE id = ?').get(pathId(id, 'Comment')) as CommentRow | undefined;
  if (!comment) throw notFound('Comment not found', 'COMMENT_NOT_FOUND');
  let t: Target;
  try {
    t = target(svc, viewerId, comment.target_type, comment.target_id);
  } catch {
    throw notFound('Comment not found', 'COMMENT_NOT_FOUND');
  }
  if ((comment.is_hidden && t.ownerId !== viewerId) || isBlockedEither(svc.db, viewerId, comment.owner_id)) {
    throw notFound('Comment not found', 'COMMENT_NOT_FOUND');
  }
  return { comment, target: t };
}

function listTopLevel(svc: Services, ctx: AuthedCtx, t: Target, defaultLimit: number) {
  const limit = ctx.query.int('limit', { min: 1, max: 100, default: defaultLimit });
  const c = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['p', 't', 'id'] as const);
  const rows = sql(svc.db, `SELECT c.* FROM comments c JOIN users u ON u.id = c.owner_id
    WHERE c.target_type = @type AND c.target_id = @target AND c.parent_id IS NULL
      AND (c.is_hidden = 0 OR @isOwner = 1) AND ${notBlockedSql('u')}
      AND (@t IS NULL OR (c.is_pinned, c.created_at, c.id) < (@p, @t, @id))
    ORDER BY c.is_pinned DESC, c.created_at DESC, c.id DESC LIMIT @limit`).all({
    type: t.type, target: t.id, isOwner: t.ownerId === ctx.user.id ? 1 : 0, viewer: ctx.user.id,
    p: c ? Number(c.p) : 0, t: c?.t ?? null, id: c?.id ?? '', limit: limit + 1,
  }) as CommentRow[];
  const page = pageOf(rows, limit, (last) => encodeCursor({ p: last.is_pinned, t: last.created_at, id: last.id }));
  return paged({ comments: page.items.map((row) => commentRecord(svc, row, ctx.user.id)) }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

function listReplies(svc: Services, ctx: AuthedCtx, t: Target) {
  const parent = sql(svc.db, 'SELECT * FROM comments WHERE id = ? AND target_type = ? AND target_id = ? AND parent_id IS NULL')
    .get(pathId(ctx.params.commentId, 'Comment'), t.type, t.id) as CommentRow | undefined;
  if (!parent || (parent.is_hidden && t.ownerId !== ctx.user.id)) throw notFound('Comment not found', 'COMMENT_NOT_FOUND');
  const limit = ctx.query.int('limit', { min: 1, max: 100, default: 30 });
  const c = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['t', 'id'] as const);
  const rows = sql(svc.db, `SELECT c.* FROM comments c JOIN users u ON u.id = c.owner_id
    WHERE c.parent_id = @parent AND (c.is_hidden = 0 OR @isOwner = 1) AND ${notBlockedSql('u')}
      AND (@t IS NULL OR (c.created_at, c.id) > (@t, @id))
    ORDER BY c.created_at, c.id LIMIT @limit`).all({
    parent: parent.id, isOwner: t.ownerId === ctx.user.id ? 1 : 0, viewer: ctx.user.id, t: c?.t ?? null, id: c?.id ?? '', limit: limit + 1,
  }) as CommentRow[];
  const page = pageOf(rows, limit, (last) => encodeCursor({ t: last.created_at, id: last.id }));
  return paged({ comments: page.items.map((row) => commentRecord(svc, row, ctx.user.id)) }, { nextCursor: page.nextCursor, hasMore: page.hasMore });
}

function createComment(svc: Services, ctx: AuthedCtx, t: Target) {
  const b = ctx.body;
  b.oneOf('kind', ['text'] as const, 'text');
  const text = b.string('text', { required: true, max: 1000 });
  const parentId = b.id('parentCommentId');
  const replyToId = b.id('replyToCommentId');
  const inTarget = (id: string) =>
    sql(svc.db, 'SELECT * FROM comments WHERE id = ? AND target_type = ? AND target_id = ?').get(id, t.type, t.id) as CommentRow | undefined;
  let parent: CommentRow | undefined;
  let replyTo: CommentRow | undefined;
  if (replyToId) {
    replyTo = inTarget(replyToId);
    if (!replyTo) throw fieldError('replyToCommentId', 'That comment is no longer in this thread.');
  }
  if (parentId) {
    parent = inTarget(parentId);
    if (!parent) throw fieldError('parentCommentId', 'That comment is no longer here.');
  } else if (replyTo) {
    parent = replyTo;
  }
  // Threads are one level deep: a reply to a reply joins the thread of its top comment.
  if (parent?.parent_id) parent = inTarget(parent.parent_id);
  if (replyTo && parent && replyTo.id !== parent.id && replyTo.parent_id !== parent.id) {
    throw fieldError('replyToCommentId', 'That comment is no longer in this thread.');
  }
  if (parent && parent.is_hidden && t.ownerId !== ctx.user.id) throw fieldError('parentCommentId', 'That comment is no longer here.');
  const id = newId('cmt');
  sql(svc.db, `INSERT INTO comments (id, target_type, target_id, owner_id, parent_id, reply_to_comment_id, reply_to_user_id, kind, text, created_at)
    VALUES (?, ?, ?, ?, ?, ?, ?, 'text', ?, ?)`).run(id, t.type, t.id, ctx.user.id, parent?.id ?? null, replyTo?.id ?? null, replyTo?.owner_id ?? null, text, nowIso());
  const row = sql(svc.db, 'SELECT * FROM comments WHERE id = ?').get(id) as CommentRow;
  return { comment: commentRecord(svc, row, ctx.user.id) };
}

export function registerCommentRoutes(r: Router, svc: Services): void {
  const { db } = svc;
  const forTrack = (ctx: AuthedCtx) => target(svc, ctx.user.id, 'track', ctx.params.id ?? '');
  const forPost = (ctx: AuthedCtx) => target(svc, ctx.user.id, 'post', ctx.params.id ?? '');

  r.get('/music/velto/songs/:id/comments', 'verified', (ctx) => listTopLevel(svc, ctx, forTrack(ctx), 15));
  r.get('/music/velto/songs/:id/comments/:commentId/replies', 'verified', (ctx) => listReplies(svc, ctx, forTrack(ctx)));
  r.post('/music/velto/songs/:id/comments/create', 'verified', (ctx) => createComment(svc, ctx, forTrack(ctx)));
  r.get('/posts/:id/comments', 'verified', (ctx) => listTopLevel(svc, ctx, forPost(ctx), 20));
  r.get('/posts/:id/comments/:commentId/replies', 'verified', (ctx) => listReplies(svc, ctx, forPost(ctx)));
  r.post('/posts/:id/comments/create', 'verified', (ctx) => createComment(svc, ctx, forPost(ctx)));

  // The same actions answer under both prefixes: "/music/velto/comments/..." and "/comments/...".
  for (const prefix of ['/music/velto/comments', '/comments']) {
    for (const [action, liked] of [['like', true], ['unlike', false]] as const) {
      r.post(`${prefix}/:id/${action}`, 'verified', (ctx) => {
        const { comment } = visibleComment(svc, ctx.user.id, ctx.params.id ?? '');
        setMark(db, 'comment_likes', 'comment_id', ctx.user.id, comment.id, liked);
        return { liked };
      });
    }
    r.post(`${prefix}/:id/delete`, 'verified', (ctx) => {
      const { comment, target: t } = visibleComment(svc, ctx.user.id, ctx.params.id ?? '');
      if (comment.owner_id !== ctx.user.id && t.ownerId !== ctx.user.id) throw forbidden('Only the author or the owner can delete this comment.');
      sql(db, 'DELETE FROM comments WHERE id = ?').run(comment.id);
      return { deleted: true };
    });
    const ownerFlag = (action: string, column: 'is_pinned' | 'is_hidden', value: number) => {
      r.post(`${prefix}/:id/${action}`, 'verified', (ctx) => {
        const { comment, target: t } = visibleComment(svc, ctx.user.id, ctx.params.id ?? '');
        if (t.ownerId !== ctx.user.id) throw forbidden(`Only the ${t.type}'s owner can ${action} comments.`);
        if (column === 'is_pinned' && comment.parent_id) throw badInput('Only top-level comments can be pinned.');
        sql(db, `UPDATE comments SET ${column} = ? WHERE id = ?`).run(value, comment.id);
        return { [column]: !!value };
      });
    };
    ownerFlag('pin', 'is_pinned', 1);
    ownerFlag('unpin', 'is_pinned', 0);
    ownerFlag('hide', 'is_hidden', 1);
    ownerFlag('unhide', 'is_hidden', 0);
  }
}

/** The social graph: followers, following, follow requests, follows, blocks and friends. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { UserRow } from '../db/rows.ts';
import { badInput, forbidden, notFound } from '../envelope.ts';
import { pathId } from '../input.ts';
import { canSeeContent, isBlockedEither, notBlockedSql, visibleUserByUsername } from '../privacy.ts';
import { userSummary } from '../records.ts';
import type { Router } from '../router.ts';
import { nowIso } from '../util.ts';

/** The accepted follows of a user, newest first: who follows them, or whom they follow. */
function connections(svc: Services, side: 'followers' | 'following', userId: string, viewerId: string): Record<string, unknown>[] {
  const [them, user] = side === 'followers' ? ['follower_id', 'followee_id'] : ['followee_id', 'follower_id'];
  const rows = sql(svc.db, `SELECT u.* FROM follows f JOIN users u ON u.id = f.${them}
    WHERE f.${user} = @user AND f.status = 'accepted' AND ${notBlockedSql('u')} ORDER BY f.created_at DESC, u.id`).all({ user: userId, viewer: viewerId }) as UserRow[];
  return rows.map((u) => userSummary(svc, u));
}

/** Mutual follows. */
export function friendsOf(svc: Services, userId: string): UserRow[] {
  return sql(svc.db, `SELECT u.* FROM follows a JOIN follows b ON b.follower_id = a.followee_id AND b.followee_id = a.follower_id
    JOIN users u ON u.id = a.followee_id
    WHERE a.follower_id = @user AND a.status = 'accepted' AND b.status = 'accepted' AND ${notBlockedSql('u')}
    ORDER BY COALESCE(u.display_name, u.username) COLLATE NOCASE, u.id`).all({ user: userId, viewer: userId }) as UserRow[];
}

export function registerSocialRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  const seeable = (viewer: UserRow, username: string): UserRow => {
    const user = visibleUserByUsername(db, viewer.id, username);
    if (!canSeeContent(db, viewer.id, user)) throw forbidden('This account is private.', 'PRIVATE_ACCOUNT');
    return user;
  };

  for (const side of ['followers', 'following'] as const) {
    r.get(`/me/${side}`, 'verified', (ctx) => ({ [side]: connections(svc, side, ctx.user.id, ctx.user.id) }));
    r.get(`/users/:username/${side}`, 'verified', (ctx) => ({
      [side]: connections(svc, side, seeable(ctx.user, ctx.params.username ?? '').id, ctx.user.id),
    }));
  }
  r.get('/me/friends', 'verified', (ctx) => ({ friends: friendsOf(svc, ctx.user.id).map((u) => userSummary(svc, u)) }));

  r.get('/me/follow_requests', 'verified', (ctx) => {
    const rows = sql(db, `SELECT f.created_at AS requested_at, u.* FROM follows f JOIN users u ON u.id = f.follower_id
      WHERE f.followee_id = @viewer AND f.status = 'pending' AND ${notBlockedSql('u')} ORDER BY f.created_at DESC, u.id`).all({ viewer: ctx.user.id }) as
      (UserRow & { requested_at: string })[];
    return {
      followRequests: rows.map((u) => ({ followerId: u.id, status: 'pending', createdAt: u.requested_at, user: userSummary(svc, u) })),
    };
  });

  const answerRequest = (accept: boolean) => (ctx: { user: UserRow; params: Record<string, string> }) => {
    const followerId = pathId(ctx.params.followerId, 'Follow request');
    const pending = sql(db, `SELECT 1 FROM follows WHERE follower_id = ? AND followee_id = ? AND status = 'pending'`).get(followerId, ctx.user.id);
    if (!pending) throw notFound('Follow request not found', 'FOLLOW_REQUEST_NOT_FOUND');
    if (accept) sql(db, `UPDATE follows SET status = 'accepted', created_at = ? WHERE follower_id = ? AND followee_id = ?`).run(nowIso(), followerId, ctx.user.id);
    else sql(db, 'DELETE FROM follows WHERE follower_id = ? AND followee_id = ?').run(followerId, ctx.user.id);
    return { status: accept ? 'accepted' : 'rejected' };
  };
  r.post('/me/follows/:followerId/accept', 'verified', answerRequest(true));
  r.post('/me/follows/:followerId/reject', 'verified', answerRequest(false));

  r.post('/users/:username/follow', 'verified', (ctx) => {
    const target = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    if (target.id === ctx.user.id) throw badInput('You cannot follow yourself.');
    if (isBlockedEither(db, ctx.user.id, target.id)) throw forbidden('You cannot follow this account.', 'BLOCKED');
    const status = target.is_private ? 'pending' : 'accepted';
    sql(db, 'INSERT OR IGNORE INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, ?, ?)').run(ctx.user.id, target.id, status, nowIso());
    const row = sql(db, 'SELECT status FROM follows WHERE follower_id = ? AND followee_id = ?').get(ctx.user.id, target.id) as { status: string };
    return { status: row.status === 'accepted' ? 'following' : 'requested' };
  });

  r.post('/users/:username/unfollow', 'verified', (ctx) => {
    const target = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    sql(db, 'DELETE FROM follows WHERE follower_id = ? AND followee_id = ?').run(ctx.user.id, target.id);
    return { status: 'none' };
  });

  r.post('/users/:username/block', 'verified', (ctx) => {
    const target = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    if (target.id === ctx.user.id) throw badInput('You cannot block yourself.');
    db.transaction(() => {
      sql(db, 'INSERT OR IGNORE INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)').run(ctx.user.id, target.id, nowIso());
      sql(db, 'DELETE FROM follows WHERE (follower_id = ? AND followee_id = ?) OR (follower_id = ? AND followee_id = ?)')
        .run(ctx.user.id, target.id, target.id, ctx.user.id);
    })();
    return { blocked: true };
  });

  r.post('/users/:username/unblock', 'verified', (ctx) => {
    const target = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    sql(db, 'DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?').run(ctx.user.id, target.id);
    return { blocked: false };
  });
}

/**
 * Who may see whom. Every read that shows a user's content goes through these rules:
 * a block hides each side from the other; a private account's posts, reposts, music and playlists
 * reach only its accepted followers and itself.
 */
import { sql, type Db } from './db/database.ts';
import type { UserRow } from './db/rows.ts';
import { notFound } from './envelope.ts';

export function isBlockedEither(db: Db, a: string, b: string): boolean {
  return !!sql(db, `SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)`).get(a, b, b, a);
}

export function hasBlocked(db: Db, blocker: string, blocked: string): boolean {
  return !!sql(db, 'SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?').get(blocker, blocked);
}

export function followStatus(db: Db, follower: string, followee: string): 'accepted' | 'pending' | null {
  const row = sql(db, 'SELECT status FROM follows WHERE follower_id = ? AND followee_id = ?').get(follower, followee) as
    | { status: 'accepted' | 'pending' }
    | undefined;
  return row ? row.status : null;
}

export function areFriends(db: Db, a: string, b: string): boolean {
  return followStatus(db, a, b) === 'accepted' && followStatus(db, b, a) === 'accepted';
}

/** May the viewer see this owner's posts, music and playlists? */
export function canSeeContent(db: Db, viewerId: string | null, owner: Pick<UserRow, 'id' | 'is_private'>): boolean {
  if (viewerId === owner.id) return true;
  if (viewerId && isBlockedEither(db, viewerId, owner.id)) return false;
  if (!owner.is_private) return true;
  return viewerId !== null && followStatus(db, viewerId, owner.id) === 'accepted';
}

/** SQL condition: the user `alias` and the viewer (@viewer) have no block between them. */
export function notBlockedSql(alias: string): string {
  return `NOT EXISTS (SELECT 1 FROM blocks bl WHERE (bl.blocker_id = ${alias}.id AND bl.blocked_id = @viewer) OR (bl.blocker_id = @viewer AND bl.blocked_id = ${alias}.id))`;
}

/** SQL condition: the viewer (@viewer) may see the content of the user `alias`. */
export function visibleUserSql(alias: string): string {
  return `(${alias}.id = @viewer OR (${notBlockedSql(alias)} AND (${alias}.is_private = 0 OR EXISTS (SELECT 1 FROM follows fv WHERE fv.follower_id = @viewer AND fv.followee_id = ${alias}.id AND fv.status = 'accepted'))))`;
}

export function userByUsername(db: Db, username: string): UserRow | undefined {
  return sql(db, 'SELECT * FROM users WHERE username = ?').get(username.toLowerCase()) as UserRow | undefined;
}

export function userById(db: Db, id: string): UserRow | undefined {
  return sql(db, 'SELECT * FROM users WHERE id = ?').get(id) as UserRow | undefined;
}

/** A user the viewer may know exists: unknown users and users who blocked the viewer are 404. */
export function visibleUserByUsername(db: Db, viewerId: string, username: string): UserRow {
  const user = userByUsername(db, username);
  if (!user || (user.id !== viewerId && hasBlocked(db, user.id, viewerId))) throw notFound('User not found', 'USER_NOT_FOUND');
  return user;
}

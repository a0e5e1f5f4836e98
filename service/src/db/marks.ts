import { nowIso } from '../util.ts';
import { sql, type Db } from './database.ts';

/** How many rows of `table` point at `id` through `column`. */
export function countOf(db: Db, table: string, column: string, id: string): number {
  return (sql(db, `SELECT COUNT(*) AS n FROM ${table} WHERE ${column} = ?`).get(id) as { n: number }).n;
}

/** Puts a user's mark (a like, a save, a repost) on `id` or takes it off; doing either twice changes nothing. */
export function setMark(db: Db, table: string, column: string, userId: string, id: string, on: boolean): void {
  if (on) sql(db, `INSERT OR IGNORE INTO ${table} (user_id, ${column}, created_at) VALUES (?, ?, ?)`).run(userId, id, nowIso());
  else sql(db, `DELETE FROM ${table} WHERE user_id = ? AND ${column} = ?`).run(userId, id);
}

/** The demo world's people: the demo account, creators and listeners, their badges and who follows whom. */
import { sql } from '../db/database.ts';
import type { SeedContext, SeedUser } from './seed-context.ts';
import { DAY } from './seed-context.ts';
import * as W from './words.ts';

/** Marks a demo user whose password (the demo password) has not been hashed yet; it matches no password. */
export const PENDING_PASSWORD = '!pending';

export interface PlannedUser {
  type: string;
  display: string;
  username: string;
}

export interface People {
  demo: SeedUser;
  users: SeedUser[];
  creators: SeedUser[];
  everyone: SeedUser[];
  /** Public users who follow the demo account and are followed back: its chats are with them. */
  demoFriends: SeedUser[];
}

/** Names and profile types of the seeded users (drawn before anything is written). */
export function planUsers({ rnd, scale }: SeedContext): PlannedUser[] {
  const types: string[] = [];
  for (let i = 0; i < scale.creators; i++) types.push(['artist', 'artist', 'artist', 'producer', 'dj'][i % 5]!);
  for (let i = 0; i < scale.listeners; i++) types.push('user');
  const stageNames = rnd.sample(W.STAGE_NAMES, W.STAGE_NAMES.length);
  const firstNames = rnd.sample(W.FIRST_NAMES, W.FIRST_NAMES.length);
  return types.map((type, i) => {
    const display = type === 'user' ? `${firstNames[i % firstNames.length]} ${String.fromCharCode(65 + (i % 26))}.` : stageNames[i % stageNames.length]!;
    const username = display.toLowerCase().replace(/&/g, 'and').replace(/[^a-z0-9]+/g, (m) => (m.includes(' ') ? '_' : '')).replace(/^_+|_+$/g, '').slice(0, 24);
    return { type, display, username: username.length >= 3 ? username : `user_${i}` };
  });
}

export function seedPeople(ctx: SeedContext, plannedUsers: PlannedUser[], demoHash: string): People {
  const { db, rnd, options, ago } = ctx;
  const insertUser = sql(db, `INSERT INTO users (id, email, username, password_hash, email_verified_at, display_name, avatar_seed, bio,
    location_name, is_private, profile_type, type_updated_at, allow_messages_from, allow_group_invites, spotify_account, instagram_handle,
    tiktok_handle, created_at, updated_at)
    VALUES (@id, @email, @username, @hash, @verified, @display, @avatar, @bio, @location, @private, @type, @typeAt, @messages, @invites,
    @spotify, @instagram, @tiktok, @created, @created)`);

  const demo: SeedUser = { id: rnd.id('u'), username: 'demo', type: 'user', isPrivate: true };
  const demoCreated = ago(120 * DAY, 90 * DAY);
  insertUser.run({
    id: demo.id, email: options.demoEmail, username: demo.username, hash: demoHash, verified: demoCreated, display: 'Demo Listener',
    avatar: 'demo', bio: 'Exploring the underground, one track at a time.', location: 'Berlin', private: 1, type: 'user',
    typeAt: demoCreated, messages: 'all', invites: 1, spotify: null, instagram: 'velto.demo', tiktok: null, created: demoCreated,
  });

  const users: SeedUser[] = [];
  plannedUsers.forEach((p) => {
    const id = rnd.id('u');
    const created = ago(110 * DAY, 20 * DAY);
    const isPrivate = p.type === 'user' ? rnd.chance(0.3) : rnd.chance(0.05);
    insertUser.run({
      id, email: `${p.username}@velto.test`, username: p.username, hash: PENDING_PASSWORD, verified: created, display: p.display,
      avatar: rnd.chance(0.9) ? p.username : null, bio: rnd.chance(0.85) ? rnd.pick(W.BIOS) : null,
      location: rnd.chance(0.7) ? rnd.pick(W.CITIES) : null, private: isPrivate ? 1 : 0, type: p.type,
      typeAt: rnd.chance(0.2) ? ago(10 * DAY) : created, messages: rnd.pick(['all', 'all', 'all', 'followers', 'friends']),
      invites: rnd.chance(0.85) ? 1 : 0, spotify: p.type !== 'user' && rnd.chance(0.5) ? p.username : null,
      instagram: rnd.chance(0.5) ? p.username : null, tiktok: rnd.chance(0.3) ? p.username : null, created,
    });
    users.push({ id, username: p.username, type: p.type, isPrivate });
  });
  const creators = users.filter((u) => u.type !== 'user');
  const everyone = [demo, ...users];

  // ---- badges
  const badges = [
    ['bdg_founder', 'Founding Artist', '#7C5CFF'], ['bdg_verified', 'Verified', '#1DB954'], ['bdg_curator', 'Top Curator', '#F59E0B'],
    ['bdg_early', 'Early Listener', 'red'],
  ] as const;
  for (const [id, text, color] of badges) sql(db, 'INSERT INTO badges (id, text, color_hex) VALUES (?, ?, ?)').run(id, text, color);
  const giveBadge = sql(db, 'INSERT OR IGNORE INTO user_badges (user_id, badge_id, idx) VALUES (?, ?, ?)');
  giveBadge.run(demo.id, 'bdg_early', 1);
  giveBadge.run(demo.id, 'bdg_curator', 0);
  for (const c of creators) {
    if (rnd.chance(0.4)) giveBadge.run(c.id, 'bdg_verified', rnd.int(0, 3));
    if (rnd.chance(0.25)) giveBadge.run(c.id, 'bdg_founder', rnd.int(0, 3));
  }

  // ---- follows: a random graph; private accounts get some requests left pending
  const follow = sql(db, 'INSERT OR IGNORE INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, ?, ?)');
  for (const u of everyone) {
    const targets = rnd.sample(everyone.filter((o) => o.id !== u.id), rnd.int(4, Math.min(14, everyone.length - 1)));
    for (const t of targets) {
      const pending = t.isPrivate && rnd.chance(t.id === demo.id ? 0.3 : 0.35);
      follow.run(u.id, t.id, pending ? 'pending' : 'accepted', ago(60 * DAY));
    }
  }
  // The demo account has friends to message and a few requests waiting.
  const demoFriends = rnd.sample(users.filter((u) => !u.isPrivate), Math.min(8, users.length));
  for (const f of demoFriends) {
    db.prepare(`INSERT INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, 'accepted', ?)
      ON CONFLICT(follower_id, followee_id) DO UPDATE SET status = 'accepted'`).run(demo.id, f.id, ago(60 * DAY));
    db.prepare(`INSERT INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, 'accepted', ?)
      ON CONFLICT(follower_id, followee_id) DO UPDATE SET status = 'accepted'`).run(f.id, demo.id, ago(60 * DAY));
  }
  for (const u of rnd.sample(users.filter((u) => !demoFriends.includes(u)), 3)) {
    db.prepare(`INSERT INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, 'pending', ?)
      ON CONFLICT(follower_id, followee_id) DO UPDATE SET status = 'pending'`).run(u.id, demo.id, ago(5 * DAY));
  }
  // And has asked to follow one private account that has not answered yet.
  const privateOther = users.find((u) => u.isPrivate && !demoFriends.includes(u));
  if (privateOther) {
    db.prepare(`INSERT INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, 'pending', ?)
      ON CONFLICT(follower_id, followee_id) DO UPDATE SET status = 'pending'`).run(demo.id, privateOther.id, ago(3 * DAY));
  }

  return { demo, users, creators, everyone, demoFriends };
}

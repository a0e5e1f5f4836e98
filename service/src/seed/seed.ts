/**
 * The demo world, made once when a database is new: users of every profile type, velto tracks with
 * releases, credits and lyrics, an outside catalogue, posts, comments, follows, likes, playlists and
 * conversations. Everything is drawn from a fixed seed, so every fresh database holds the same world
 * (with times relative to when it was made) and the media cache keeps matching it.
 */
import type { ServiceOptions } from '../config.ts';
import { setMeta, type Db } from '../db/database.ts';
import { momentSpec, postVideoSpec, type MediaSpec } from '../media/media-store.ts';
import { hashPassword } from '../security.ts';
import { MOMENT_SECONDS, PREVIEW_MS } from '../origins/streaming-origin.ts';
import { parseJson } from '../util.ts';
import { seedConversations } from './conversations.ts';
import { seedCatalogue, seedListening, seedVeltoMusic } from './music.ts';
import { PENDING_PASSWORD, planUsers, seedPeople } from './people.ts';
import { seedPlaylists, seedPosts } from './posts.ts';
import { newSeedContext } from './seed-context.ts';

export { PENDING_PASSWORD } from './people.ts';

/**
 * Seeds the whole world in one transaction. The parts run in a fixed order: each draws from the same
 * random source, so the order is what keeps every fresh world (and its cached media) the same.
 */
export async function seedWorld(db: Db, options: ServiceOptions): Promise<void> {
  const ctx = newSeedContext(db, options);
  const plannedUsers = planUsers(ctx);
  // Only the demo account's password is hashed now; the other demo users get theirs in the background
  // after start (see finishSeedPasswords), which keeps a fresh start quick.
  const demoHash = await hashPassword(options.demoPassword);

  db.transaction(() => {
    const people = seedPeople(ctx, plannedUsers, demoHash);
    const music = seedVeltoMusic(ctx, people);
    const catalogue = seedCatalogue(ctx, people);
    seedListening(ctx, people, music, catalogue);
    seedPosts(ctx, people, music, catalogue);
    seedPlaylists(ctx, people, music);
    seedConversations(ctx, people, music, catalogue);

    setMeta(db, 'seeded_at', new Date(ctx.now).toISOString());
    setMeta(db, 'world', options.world);
    setMeta(db, 'demo_user_id', people.demo.id);
  })();
}


/** Hashes the demo users' passwords one at a time, after start. */
export async function finishSeedPasswords(db: Db, password: string, isClosed: () => boolean): Promise<void> {
  const ids = (db.prepare('SELECT id FROM users WHERE password_hash = ?').all(PENDING_PASSWORD) as { id: string }[]).map((r) => r.id);
  for (const id of ids) {
    const hash = await hashPassword(password);
    if (isClosed()) return;
    db.prepare('UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?').run(hash, id, PENDING_PASSWORD);
  }
}

/** The media files the world refers to, most visible first (post videos, then songs). */
export function allMediaSpecs(db: Db): MediaSpec[] {
  const specs: MediaSpec[] = [];
  const posts = db.prepare(`SELECT id, media_json FROM posts WHERE media_json LIKE '%video%' ORDER BY created_at DESC`).all() as { id: string; media_json: string }[];
  for (const p of posts) {
    const v = parseJson<{ kind: string; seed: string; seconds?: number }[]>(p.media_json, []).find((m) => m.kind === 'video');
    if (v) specs.push(postVideoSpec(v));
  }
  const tracks = db.prepare(`SELECT audio_seed, duration_ms, has_moment FROM velto_tracks ORDER BY created_at DESC`).all() as {
    audio_seed: number; duration_ms: number; has_moment: number;
  }[];
  for (const t of tracks) if (t.has_moment) specs.push(momentSpec(t.audio_seed, MOMENT_SECONDS));
  for (const t of tracks) specs.push({ type: 'audio', seed: t.audio_seed, durationMs: t.duration_ms });
  const songs = db.prepare('SELECT audio_seed, duration_ms FROM catalog_songs').all() as { audio_seed: number; duration_ms: number }[];
  for (const s of songs) specs.push({ type: 'audio', seed: s.audio_seed, durationMs: Math.min(PREVIEW_MS, s.duration_ms) });
  return specs;
}

/**
 * The demo world, made once when a database is new: users of every profile type, velto tracks with
 * releases, credits and lyrics, an outside catalogue, posts, comments, follows, likes, playlists and
 * conversations. Everything is drawn from a fixed seed, so every fresh database holds the same world
 * (with times relative to when it was made) and the media cache keeps matching it.
 */
import type { ServiceOptions } from '../config.ts';
import { setMeta, sql, type Db } from '../db/database.ts';
import { momentSpec, postVideoSpec, type MediaSpec } from '../media/media-store.ts';
import { hashPassword } from '../security.ts';
import { MOMENT_SECONDS, PREVIEW_MS } from '../origins/streaming-origin.ts';
import { parseJson } from '../util.ts';
import * as W from './words.ts';

const WORLD_SEED = 20261215;
const DAY = 24 * 3600 * 1000;

interface Scale {
  creators: number;
  listeners: number;
  catalogArtists: number;
  posts: number;
  playlists: number;
}

const SCALES: Record<'full' | 'small', Scale> = {
  full: { creators: 25, listeners: 15, catalogArtists: 12, posts: 130, playlists: 30 },
  small: { creators: 5, listeners: 4, catalogArtists: 3, posts: 20, playlists: 6 },
};

class Random {
  private s: number;
  constructor(seed: number) {
    this.s = seed >>> 0;
  }
  next(): number {
    this.s = (this.s + 0x6d2b79f5) | 0;
    let t = Math.imul(this.s ^ (this.s >>> 15), 1 | this.s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  int(min: number, max: number): number {
    return min + Math.floor(this.next() * (max - min + 1));
  }
  chance(p: number): boolean {
    return this.next() < p;
  }
  pick<T>(list: readonly T[]): T {
    return list[Math.floor(this.next() * list.length)] as T;
  }
  sample<T>(list: readonly T[], n: number): T[] {
    const copy = [...list];
    const out: T[] = [];
    while (copy.length && out.length < n) out.push(copy.splice(Math.floor(this.next() * copy.length), 1)[0] as T);
    return out;
  }
  id(prefix: string): string {
    let s = '';
    const alphabet = 'abcdefghijkmnopqrstuvwxyz23456789';
    for (let i = 0; i < 12; i++) s += alphabet[Math.floor(this.next() * alphabet.length)];
    return `${prefix}_${s}`;
  }
  digits(n: number): string {
    let s = String(this.int(1, 9));
    while (s.length < n) s += String(this.int(0, 9));
    return s;
  }
}

interface SeedUser {
  id: string;
  username: string;
  type: string;
  isPrivate: boolean;
}

export async function seedWorld(db: Db, options: ServiceOptions): Promise<void> {
  const scale = SCALES[options.world];
  const rnd = new Random(WORLD_SEED);
  const now = Date.now();
  const used = new Set<string>();
  /** A unique time within the last `maxMs` (and at least `minMs` ago). */
  const ago = (maxMs: number, minMs = 60_000): string => {
    let t = now - Math.floor(minMs + rnd.next() * Math.max(0, maxMs - minMs));
    while (used.has(String(t))) t -= 1;
    used.add(String(t));
    return new Date(t).toISOString();
  };
  const after = (iso: string, maxMs: number): string => {
    const base = Date.parse(iso);
    let t = Math.min(now - 1000, base + 1000 + Math.floor(rnd.next() * maxMs));
    while (used.has(String(t))) t += 1;
    used.add(String(t));
    return new Date(t).toISOString();
  };

  // ---- users (passwords are hashed before the write transaction; each gets its own salt)
  const types: string[] = [];
  for (let i = 0; i < scale.creators; i++) types.push(['artist', 'artist', 'artist', 'producer', 'dj'][i % 5]!);
  for (let i = 0; i < scale.listeners; i++) types.push('user');
  const stageNames = rnd.sample(W.STAGE_NAMES, W.STAGE_NAMES.length);
  const firstNames = rnd.sample(W.FIRST_NAMES, W.FIRST_NAMES.length);
  const plannedUsers = types.map((type, i) => {
    const display = type === 'user' ? `${firstNames[i % firstNames.length]} ${String.fromCharCode(65 + (i % 26))}.` : stageNames[i % stageNames.length]!;
    const username = display.toLowerCase().replace(/&/g, 'and').replace(/[^a-z0-9]+/g, (m) => (m.includes(' ') ? '_' : '')).replace(/^_+|_+$/g, '').slice(0, 24);
    return { type, display, username: username.length >= 3 ? username : `user_${i}` };
  });
  // Only the demo account's password is hashed now; the other demo users get theirs in the background
  // after start (see finishSeedPasswords), which keeps a fresh start quick.
  const demoHash = await hashPassword(options.demoPassword);

  db.transaction(() => {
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

    // ---- releases and velto tracks
    const insertRelease = sql(db, 'INSERT INTO releases (id, owner_id, name, release_type, release_date, art_seed, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
    const insertTrack = sql(db, `INSERT INTO velto_tracks (id, owner_id, name, art_seed, audio_seed, duration_ms, bpm, explicit, genre, release_date,
      release_id, position, has_moment, created_at, updated_at) VALUES (@id, @owner, @name, @art, @audio, @duration, @bpm, @explicit, @genre, @date,
      @release, @position, @moment, @created, @updated)`);
    const insertCredit = sql(db, 'INSERT OR IGNORE INTO track_artists (track_id, user_id, is_primary, role, position) VALUES (?, ?, ?, ?, ?)');
    const trackIds: string[] = [];
    const trackOwner = new Map<string, string>();
    const makeTrack = (owner: SeedUser, created: string, release: { id: string; position: number; date: string } | null) => {
      const id = rnd.id('trk');
      const name = rnd.chance(0.35) ? rnd.pick(W.SINGLE_WORDS) : `${rnd.pick(W.ADJECTIVES)} ${rnd.pick(W.NOUNS)}`;
      const duration = rnd.chance(0.15) ? rnd.int(30, 60) * 1000 : rnd.int(70, 180) * 1000;
      insertTrack.run({
        id, owner: owner.id, name, art: rnd.id('art'), audio: rnd.int(1, 2_000_000_000), duration, bpm: rnd.int(72, 174),
        explicit: rnd.chance(0.15) ? 1 : 0, genre: rnd.pick(W.GENRES), date: release ? release.date : created.slice(0, 10),
        release: release?.id ?? null, position: release?.position ?? null, moment: rnd.chance(0.35) ? 1 : 0, created, updated: after(created, 10 * DAY),
      });
      insertCredit.run(id, owner.id, 1, 'artist', 0);
      if (rnd.chance(0.25)) {
        const feat = rnd.pick(creators.filter((c) => c.id !== owner.id));
        if (feat) insertCredit.run(id, feat.id, 0, rnd.pick(['featured', 'producer']), 1);
      }
      trackIds.push(id);
      trackOwner.set(id, owner.id);
      return id;
    };
    for (const c of creators) {
      const releaseCount = rnd.int(1, 2);
      for (let r = 0; r < releaseCount; r++) {
        const type = rnd.pick(['album', 'ep', 'ep', 'mixtape']);
        const created = ago(100 * DAY, 2 * DAY);
        const release = { id: rnd.id('rel'), position: 0, date: created.slice(0, 10) };
        const name = rnd.chance(0.5) ? rnd.pick(W.SINGLE_WORDS) : `${rnd.pick(W.ADJECTIVES)} ${rnd.pick(W.NOUNS)}`;
        insertRelease.run(release.id, c.id, name, type, release.date, rnd.id('art'), created);
        const count = type === 'album' ? rnd.int(6, 8) : rnd.int(3, 5);
        for (let p = 1; p <= count; p++) makeTrack(c, after(created, 60_000), { ...release, position: p });
      }
      const singles = rnd.int(1, 3);
      for (let s = 0; s < singles; s++) makeTrack(c, ago(90 * DAY), null);
    }

    // ---- lyrics for about a quarter of the tracks
    const insertLyrics = sql(db, 'INSERT INTO lyrics (track_id, is_synced, lines_json, original_language, has_translation, plain_text) VALUES (?, ?, ?, ?, ?, ?)');
    for (const id of trackIds) {
      if (!rnd.chance(0.28)) continue;
      const duration = (sql(db, 'SELECT duration_ms FROM velto_tracks WHERE id = ?').get(id) as { duration_ms: number }).duration_ms;
      const spanish = rnd.chance(0.2);
      const lines: { t: number; e: string; o: string }[] = [];
      let t = rnd.int(3000, 8000);
      while (t < duration - 4000) {
        if (rnd.chance(0.08)) lines.push({ t, e: '♪', o: '♪' });
        else if (spanish) {
          const [o, e] = rnd.pick(W.LYRIC_LINES_ES);
          lines.push({ t, e: rnd.chance(0.85) ? e : '', o });
        } else {
          const e = rnd.pick(W.LYRIC_LINES_EN);
          lines.push({ t, e, o: '' });
        }
        t += rnd.int(2500, 5500);
      }
      const synced = rnd.chance(0.85);
      const plain = lines.filter((l) => l.e !== '♪').map((l) => (spanish ? l.o : l.e)).join('\n');
      insertLyrics.run(id, synced ? 1 : 0, JSON.stringify(synced ? lines : []), spanish ? 'es' : 'en', spanish ? 1 : 0, plain);
    }

    // ---- outside catalogue
    const insertArtist = sql(db, `INSERT INTO catalog_artists (id, source, source_id, name, art_seed, genre, has_full_discography, managed_by_user_id,
      created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    const insertAlbum = sql(db, `INSERT INTO catalog_albums (id, source, source_id, name, artist_id, art_seed, release_date, track_count, in_first_load,
      created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    const insertSong = sql(db, `INSERT INTO catalog_songs (id, source, source_id, name, artist_id, album_id, track_number, art_seed, audio_seed,
      duration_ms, release_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    const songIds: string[] = [];
    const appleSongIds: string[] = [];
    const albumIds: string[] = [];
    const artistIds: string[] = [];
    for (let i = 0; i < scale.catalogArtists; i++) {
      const source = i === 1 ? 'spotify' : i === 2 ? 'deezer' : 'apple_music';
      const id = rnd.id('car');
      const created = ago(200 * DAY, 30 * DAY);
      const full = rnd.chance(0.5);
      const managed = i === 0 ? creators[0]?.id ?? null : null;
      insertArtist.run(id, source, source === 'apple_music' ? rnd.digits(9) : rnd.id('ext'), W.CATALOG_ARTISTS[i % W.CATALOG_ARTISTS.length]!,
        rnd.id('art'), rnd.pick(W.GENRES), full ? 1 : 0, managed, created, created);
      artistIds.push(id);
      const albums = rnd.int(2, 3);
      for (let a = 0; a < albums; a++) {
        const albumId = rnd.id('cal');
        const year = rnd.int(2014, 2026);
        const releaseDate = `${year}-${String(rnd.int(1, 12)).padStart(2, '0')}-${String(rnd.int(1, 28)).padStart(2, '0')}`;
        const count = rnd.int(4, 7);
        const albumCreated = after(created, 20 * DAY);
        insertAlbum.run(albumId, source, source === 'apple_music' ? rnd.digits(10) : rnd.id('ext'),
          rnd.chance(0.5) ? rnd.pick(W.SINGLE_WORDS) : `${rnd.pick(W.ADJECTIVES)} ${rnd.pick(W.NOUNS)}`, id, rnd.id('art'), releaseDate, count,
          a === 0 || full ? 1 : 0, albumCreated, albumCreated);
        albumIds.push(albumId);
        for (let s = 1; s <= count; s++) {
          const songId = rnd.id('cs');
          insertSong.run(songId, source, source === 'apple_music' ? rnd.digits(10) : rnd.id('ext'), `${rnd.pick(W.ADJECTIVES)} ${rnd.pick(W.NOUNS)}`,
            id, albumId, s, rnd.id('art'), rnd.int(1, 2_000_000_000), rnd.int(150, 260) * 1000, releaseDate, albumCreated, albumCreated);
          songIds.push(songId);
          if (source === 'apple_music') appleSongIds.push(songId);
        }
      }
    }

    // ---- likes, saves, plays, catalogue follows
    const likeTrack = sql(db, 'INSERT OR IGNORE INTO track_likes (user_id, track_id, created_at) VALUES (?, ?, ?)');
    const saveTrack = sql(db, 'INSERT OR IGNORE INTO track_saves (user_id, track_id, created_at) VALUES (?, ?, ?)');
    const likeSong = sql(db, 'INSERT OR IGNORE INTO catalog_song_likes (user_id, song_id, created_at) VALUES (?, ?, ?)');
    const saveSong = sql(db, 'INSERT OR IGNORE INTO catalog_song_saves (user_id, song_id, created_at) VALUES (?, ?, ?)');
    const likeAlbum = sql(db, 'INSERT OR IGNORE INTO catalog_album_likes (user_id, album_id, created_at) VALUES (?, ?, ?)');
    const saveAlbum = sql(db, 'INSERT OR IGNORE INTO catalog_album_saves (user_id, album_id, created_at) VALUES (?, ?, ?)');
    const followArtist = sql(db, 'INSERT OR IGNORE INTO catalog_artist_follows (user_id, artist_id, created_at) VALUES (?, ?, ?)');
    const play = sql(db, 'INSERT INTO track_plays (track_id, user_id, listen_ms, source, completed, app_version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
    for (const u of everyone) {
      const heavy = u.id === demo.id;
      for (const t of rnd.sample(trackIds, heavy ? 24 : rnd.int(3, 15))) likeTrack.run(u.id, t, ago(30 * DAY));
      for (const t of rnd.sample(trackIds, heavy ? 10 : rnd.int(0, 6))) saveTrack.run(u.id, t, ago(30 * DAY));
      for (const s of rnd.sample(appleSongIds, heavy ? 12 : rnd.int(0, 8))) likeSong.run(u.id, s, ago(20 * DAY));
      for (const s of rnd.sample(appleSongIds, heavy ? 8 : rnd.int(0, 5))) saveSong.run(u.id, s, ago(20 * DAY));
      for (const a of rnd.sample(albumIds, heavy ? 4 : rnd.int(0, 3))) likeAlbum.run(u.id, a, ago(20 * DAY));
      for (const a of rnd.sample(albumIds, heavy ? 3 : rnd.int(0, 2))) saveAlbum.run(u.id, a, ago(20 * DAY));
      for (const a of rnd.sample(artistIds, heavy ? 5 : rnd.int(0, 4))) followArtist.run(u.id, a, ago(40 * DAY));
      for (const t of rnd.sample(trackIds, rnd.int(5, 20))) {
        const count = rnd.int(1, 3);
        for (let i = 0; i < count; i++) play.run(t, u.id, rnd.int(30_000, 180_000), rnd.pick(['Track', 'Playlist', 'Album', 'web_player']), 0, 'web', ago(14 * DAY));
      }
    }

    // ---- posts
    const insertPost = sql(db, `INSERT INTO posts (id, owner_id, kind, caption, template, catalog_song_id, velto_track_id, media_json, created_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`);
    const postIds: string[] = [];
    const postOwner = new Map<string, string>();
    for (let i = 0; i < scale.posts; i++) {
      const kindRoll = rnd.next();
      const creator = rnd.chance(0.8) ? rnd.pick(creators) : rnd.pick(everyone);
      const ownTracks = trackIds.filter((t) => trackOwner.get(t) === creator.id);
      const velto = ownTracks.length && rnd.chance(0.8) ? rnd.pick(ownTracks) : rnd.pick(trackIds);
      const id = rnd.id('pst');
      const created = ago(30 * DAY, 5 * 60_000);
      const caption = rnd.pick(W.CAPTIONS);
      if (kindRoll < 0.3) {
        insertPost.run(id, creator.id, 'pmo', caption, 'pmo', rnd.chance(0.7) ? rnd.pick(appleSongIds) : null, velto, '[]', created);
      } else if (kindRoll < 0.5) {
        insertPost.run(id, creator.id, 'track', caption, null, null, velto, '[]', created);
      } else if (kindRoll < 0.75) {
        insertPost.run(id, creator.id, 'image', caption, null, null, velto, JSON.stringify([{ kind: 'image', seed: rnd.id('img') }]), created);
      } else {
        insertPost.run(id, creator.id, 'video', caption, null, null, velto,
          JSON.stringify([{ kind: 'video', seed: rnd.id('vid'), seconds: rnd.int(6, 10) }]), created);
      }
      postIds.push(id);
      postOwner.set(id, creator.id);
    }
    const likePost = sql(db, 'INSERT OR IGNORE INTO post_likes (user_id, post_id, created_at) VALUES (?, ?, ?)');
    const repost = sql(db, 'INSERT OR IGNORE INTO post_reposts (user_id, post_id, created_at) VALUES (?, ?, ?)');
    const share = sql(db, 'INSERT INTO post_shares (user_id, post_id, created_at) VALUES (?, ?, ?)');
    for (const p of postIds) {
      for (const u of rnd.sample(everyone, rnd.int(0, Math.min(25, everyone.length)))) likePost.run(u.id, p, ago(25 * DAY));
      for (const u of rnd.sample(everyone, rnd.int(0, 5))) repost.run(u.id, p, ago(25 * DAY));
      for (let s = rnd.int(0, 3); s > 0; s--) share.run(rnd.pick(everyone).id, p, ago(25 * DAY));
    }

    // ---- comments on posts and tracks, with replies; track owners pin and hide a few
    const insertComment = sql(db, `INSERT INTO comments (id, target_type, target_id, owner_id, parent_id, reply_to_comment_id, reply_to_user_id,
      kind, text, is_pinned, is_hidden, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'text', ?, ?, ?, ?)`);
    const likeComment = sql(db, 'INSERT OR IGNORE INTO comment_likes (user_id, comment_id, created_at) VALUES (?, ?, ?)');
    const commentOn = (targetType: 'post' | 'track', targetId: string, ownerId: string, count: number) => {
      for (let i = 0; i < count; i++) {
        const author = rnd.pick(everyone);
        const id = rnd.id('cmt');
        const created = ago(20 * DAY);
        const pinned = targetType === 'track' && i === 0 && rnd.chance(0.3) ? 1 : 0;
        const hidden = targetType === 'track' && !pinned && rnd.chance(0.06) ? 1 : 0;
        insertComment.run(id, targetType, targetId, author.id, null, null, null, rnd.pick(W.COMMENTS), pinned, hidden, created);
        for (const u of rnd.sample(everyone, rnd.int(0, 6))) likeComment.run(u.id, id, after(created, DAY));
        const replies = rnd.chance(0.35) ? rnd.int(1, 4) : 0;
        let last = { id, user: author.id, at: created };
        for (let r = 0; r < replies; r++) {
          const replier = r === 0 && rnd.chance(0.5) ? everyone.find((u) => u.id === ownerId) ?? rnd.pick(everyone) : rnd.pick(everyone);
          const replyId = rnd.id('cmt');
          const at = after(last.at, 2 * DAY);
          insertComment.run(replyId, targetType, targetId, replier.id, id, last.id, last.user, rnd.pick(W.REPLIES), 0, 0, at);
          last = { id: replyId, user: replier.id, at };
        }
      }
    };
    for (const p of postIds) commentOn('post', p, postOwner.get(p)!, rnd.int(0, 6));
    for (const t of trackIds) if (rnd.chance(0.6)) commentOn('track', t, trackOwner.get(t)!, rnd.int(1, 5));

    // ---- playlists
    const insertPlaylist = sql(db, `INSERT INTO playlists (id, owner_id, name, description, visibility, art_seed, created_at, updated_at)
      VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
    const insertItem = sql(db, 'INSERT INTO playlist_items (id, playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?, ?)');
    const names = rnd.sample(W.PLAYLIST_NAMES, W.PLAYLIST_NAMES.length);
    for (let i = 0; i < scale.playlists; i++) {
      const owner = i < 4 ? demo : rnd.pick(everyone);
      const id = rnd.id('pl');
      const created = ago(80 * DAY, DAY);
      const visibility = i === 2 ? 'private' : i === 3 ? 'unlisted' : rnd.chance(0.85) ? 'public' : rnd.pick(['unlisted', 'private']);
      insertPlaylist.run(id, owner.id, names[i % names.length]!, rnd.chance(0.6) ? `Songs for ${rnd.pick(W.NOUNS).toLowerCase()} and ${rnd.pick(W.NOUNS).toLowerCase()}.` : null,
        visibility, rnd.chance(0.8) ? rnd.id('art') : null, created, after(created, 20 * DAY));
      const count = i === 0 ? Math.min(45, trackIds.length) : rnd.int(3, 22);
      rnd.sample(trackIds, count).forEach((t, pos) => insertItem.run(rnd.id('pli'), id, t, pos + 1, after(created, 10 * DAY)));
    }

    // ---- conversations: the demo account's chats first, then some among others
    const insertConversation = sql(db, 'INSERT INTO conversations (id, type, title, dm_key, created_by, created_at, last_message_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
    const insertMember = sql(db, 'INSERT INTO conversation_members (conversation_id, user_id, joined_at, last_read_message_id, last_read_at) VALUES (?, ?, ?, ?, ?)');
    const insertMessage = sql(db, 'INSERT INTO messages (id, conversation_id, sender_id, kind, text, content_json, client_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
    const setRead = sql(db, 'UPDATE conversation_members SET last_read_message_id = ?, last_read_at = ? WHERE conversation_id = ? AND user_id = ?');
    const makeConversation = (type: 'dm' | 'group', members: SeedUser[], title: string | null, messageCount: number, unreadFor: string | null) => {
      const id = rnd.id('cnv');
      const created = ago(40 * DAY, 10 * DAY);
      const dmKey = type === 'dm' ? members.map((m) => m.id).sort().join(':') : null;
      insertConversation.run(id, type, title, dmKey, members[0]!.id, created, null);
      for (const m of members) insertMember.run(id, m.id, created, null, null);
      let at = created;
      const sent: { id: string; sender: string; at: string }[] = [];
      for (let i = 0; i < messageCount; i++) {
        at = after(at, Math.max(60_000, (Date.parse(new Date(now).toISOString()) - Date.parse(at)) / (messageCount - i + 1)));
        const sender = rnd.pick(members);
        const msgId = rnd.id('msg');
        const roll = rnd.next();
        if (roll < 0.72) {
          const text = rnd.pick(W.MESSAGES);
          insertMessage.run(msgId, id, sender.id, 'text', text, JSON.stringify({ text }), null, at);
        } else if (roll < 0.84) {
          const t = rnd.pick(trackIds);
          insertMessage.run(msgId, id, sender.id, 'track_share', null, JSON.stringify({ trackId: t }), null, at);
        } else if (roll < 0.9) {
          const s = rnd.pick(appleSongIds);
          insertMessage.run(msgId, id, sender.id, 'track_share', null, JSON.stringify({ trackId: s, caption: 'listen to this' }), null, at);
        } else if (roll < 0.94) {
          insertMessage.run(msgId, id, sender.id, 'album_share', null, JSON.stringify({ albumId: rnd.pick(albumIds) }), null, at);
        } else if (roll < 0.97) {
          insertMessage.run(msgId, id, sender.id, 'artist_share', null, JSON.stringify({ artistId: rnd.pick(artistIds) }), null, at);
        } else {
          insertMessage.run(msgId, id, sender.id, 'profile_share', null, JSON.stringify({ userId: rnd.pick(creators).id }), null, at);
        }
        sent.push({ id: msgId, sender: sender.id, at });
      }
      sql(db, 'UPDATE conversations SET last_message_at = ? WHERE id = ?').run(sent.length ? sent[sent.length - 1]!.at : null, id);
      // Everyone has read up to the end, except the one who is left with unread messages.
      for (const m of members) {
        const lastIndex = m.id === unreadFor ? sent.length - 3 : sent.length - 1;
        const lastRead = sent[Math.max(-1, lastIndex)];
        if (lastRead) setRead.run(lastRead.id, lastRead.at, id, m.id);
      }
      // Make sure the unread one has something from the other side at the end.
      if (unreadFor && type === 'dm') {
        const other = members.find((m) => m.id !== unreadFor)!;
        const msgId = rnd.id('msg');
        const text = rnd.pick(W.MESSAGES);
        const last = after(at, 3600_000);
        insertMessage.run(msgId, id, other.id, 'text', text, JSON.stringify({ text }), null, last);
        sql(db, 'UPDATE conversations SET last_message_at = ? WHERE id = ?').run(last, id);
        setRead.run(msgId, last, id, other.id);
      }
      return id;
    };
    demoFriends.forEach((f, i) => {
      if (i < 6) makeConversation('dm', [demo, f], null, rnd.int(6, 30), i % 2 === 0 ? demo.id : null);
    });
    if (demoFriends.length >= 3) {
      makeConversation('group', [demo, ...demoFriends.slice(0, 3)], 'Studio crew', rnd.int(10, 30), demo.id);
      makeConversation('group', [demo, ...demoFriends.slice(2, 6)], 'Friday set 🎧', rnd.int(8, 20), null);
    }
    for (let i = 0; i < Math.min(10, Math.floor(users.length / 2)); i++) {
      const [a, b] = rnd.sample(users, 2);
      if (a && b && !sql(db, 'SELECT 1 FROM conversations WHERE dm_key = ?').get([a.id, b.id].sort().join(':'))) {
        makeConversation('dm', [a, b], null, rnd.int(3, 12), null);
      }
    }

    setMeta(db, 'seeded_at', new Date(now).toISOString());
    setMeta(db, 'world', options.world);
    setMeta(db, 'demo_user_id', demo.id);
  })();
}

/** Marks a demo user whose password (the demo password) has not been hashed yet; it matches no password. */
export const PENDING_PASSWORD = '!pending';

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

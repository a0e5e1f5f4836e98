/** The demo world's music: velto releases and tracks with credits and lyrics, the outside catalogue, and what people like, save and play. */
import { sql } from '../db/database.ts';
import type { People } from './people.ts';
import type { SeedContext, SeedUser } from './seed-context.ts';
import { DAY } from './seed-context.ts';
import * as W from './words.ts';

export interface VeltoMusic {
  trackIds: string[];
  trackOwner: Map<string, string>;
}

export interface Catalogue {
  songIds: string[];
  appleSongIds: string[];
  albumIds: string[];
  artistIds: string[];
}

/** Releases and singles of every creator, their credits, and lyrics for about a quarter of the tracks. */
export function seedVeltoMusic(ctx: SeedContext, { creators }: People): VeltoMusic {
  const { db, rnd, ago, after } = ctx;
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

  return { trackIds, trackOwner };
}

/** The outside ("Apple Music", a Spotify and a Deezer artist) catalogue of artists, albums and songs. */
export function seedCatalogue(ctx: SeedContext, { creators }: People): Catalogue {
  const { db, rnd, scale, ago, after } = ctx;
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

  return { songIds, appleSongIds, albumIds, artistIds };
}

/** Likes, saves and plays of tracks and songs, album likes and saves, and follows of outside artists. */
export function seedListening(ctx: SeedContext, { demo, everyone }: People, { trackIds }: VeltoMusic, { appleSongIds, albumIds, artistIds }: Catalogue): void {
  const { db, rnd, ago } = ctx;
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
}

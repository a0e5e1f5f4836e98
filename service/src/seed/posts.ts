/** The demo world's posts (with likes, reposts and shares), comments with replies, and playlists. */
import { sql } from '../db/database.ts';
import type { Catalogue, VeltoMusic } from './music.ts';
import type { People } from './people.ts';
import type { SeedContext } from './seed-context.ts';
import { DAY } from './seed-context.ts';
import * as W from './words.ts';

/** Posts of every kind with their likes, reposts and shares, then comments on posts and tracks. */
export function seedPosts(ctx: SeedContext, { creators, everyone }: People, { trackIds, trackOwner }: VeltoMusic, { appleSongIds }: Catalogue): void {
  const { db, rnd, scale, ago, after } = ctx;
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
}

/** Playlists: the demo account's first (one private, one unlisted), then others'. */
export function seedPlaylists(ctx: SeedContext, { demo, everyone }: People, { trackIds }: VeltoMusic): void {
  const { db, rnd, scale, ago, after } = ctx;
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
}

/** The demo world's conversations: the demo account's direct and group chats (some unread), then chats among others. */
import { sql } from '../db/database.ts';
import type { Catalogue, VeltoMusic } from './music.ts';
import type { People } from './people.ts';
import type { SeedContext, SeedUser } from './seed-context.ts';
import { DAY } from './seed-context.ts';
import * as W from './words.ts';

export function seedConversations(ctx: SeedContext, { demo, users, creators, demoFriends }: People, { trackIds }: VeltoMusic,
  { appleSongIds, albumIds, artistIds }: Catalogue): void {
  const { db, rnd, now, ago, after } = ctx;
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
}

/**
 * The living demo world: while the service runs in demo mode a few demo users keep busy, so realtime
 * and freshness can be seen. Friends of the demo account message it now and then (typing first), answer
 * when it writes to them, and creators post new songs. Off with --no-living (and in tests).
 */
import type { Services } from './context.ts';
import { getMeta, sql } from './db/database.ts';
import type { UserRow } from './db/rows.ts';
import { membersOf, sendMessage } from './messaging.ts';
import { userRowById } from './records.ts';
import * as W from './seed/words.ts';
import { newId, nowIso } from './util.ts';

const pick = <T>(list: readonly T[]): T => list[Math.floor(Math.random() * list.length)] as T;

export function startLivingWorld(svc: Services): () => void {
  const demoId = getMeta(svc.db, 'demo_user_id');
  const pace = Math.max(1, svc.options.livingPace);
  const between = (min: number, max: number) => (min + Math.random() * (max - min)) / pace;
  const timers = new Set<NodeJS.Timeout>();
  let stopped = false;
  const later = (ms: number, fn: () => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      if (stopped) return;
      try {
        fn();
      } catch (err) {
        svc.log(`living world: ${(err as Error).message}`);
      }
    }, ms);
    t.unref();
    timers.add(t);
  };

  /** Direct chats of the demo account with other demo users. */
  const demoChats = (): { conversationId: string; peer: UserRow }[] => {
    if (!demoId) return [];
    const rows = sql(svc.db, `SELECT c.id FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id
      WHERE c.type = 'dm' AND m.user_id = ?`).all(demoId) as { id: string }[];
    return rows.flatMap((r) => {
      const peer = membersOf(svc, r.id).find((m) => m.id !== demoId);
      return peer && peer.email.endsWith('@velto.test') ? [{ conversationId: r.id, peer }] : [];
    });
  };

  const write = (conversationId: string, from: UserRow, text: string) => {
    svc.realtime.sendToUsers([demoId!], { type: 'typing', conversationId, userId: from.id, username: from.username, isTyping: true });
    later(between(1500, 3500), () => {
      sendMessage(svc, from, { conversationId, clientId: null, kind: 'text', content: { text } });
    });
  };

  const messageLoop = () => {
    const chats = demoChats();
    if (chats.length) {
      const chat = pick(chats);
      write(chat.conversationId, chat.peer, pick(W.MESSAGES));
    }
    later(between(45_000, 90_000), messageLoop);
  };

  const postLoop = () => {
    const track = sql(svc.db, `SELECT t.id, t.owner_id FROM velto_tracks t JOIN users u ON u.id = t.owner_id
      WHERE u.is_private = 0 AND u.email LIKE '%@velto.test' ORDER BY RANDOM() LIMIT 1`).get() as { id: string; owner_id: string } | undefined;
    if (track) {
      const image = Math.random() < 0.5;
      sql(svc.db, `INSERT INTO posts (id, owner_id, kind, caption, velto_track_id, media_json, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)`).run(
        newId('pst'), track.owner_id, image ? 'image' : 'track', pick(W.CAPTIONS), track.id,
        image ? JSON.stringify([{ kind: 'image', seed: newId('img') }]) : '[]', nowIso(),
      );
    }
    later(between(180_000, 360_000), postLoop);
  };

  // Demo users answer the demo account when it writes to them.
  const onMessage = (conversationId: string, senderId: string) => {
    if (!demoId || senderId !== demoId) return;
    const chat = demoChats().find((c) => c.conversationId === conversationId);
    if (!chat) return;
    later(between(3000, 8000), () => {
      const peer = userRowById(svc.db, chat.peer.id);
      if (peer) write(conversationId, peer, pick(W.REPLIES.concat(W.MESSAGES)));
    });
  };
  svc.events.on('message', onMessage);

  later(between(20_000, 40_000), messageLoop);
  later(between(60_000, 120_000), postLoop);
  return () => {
    stopped = true;
    svc.events.off('message', onMessage);
    for (const t of timers) clearTimeout(t);
    timers.clear();
  };
}

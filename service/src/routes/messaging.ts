/** Messaging endpoints: inbox, conversation pages, sending, read positions, direct chats and groups. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { MessageRow, UserRow } from '../db/rows.ts';
import { badInput, forbidden, notFound } from '../envelope.ts';
import { fieldError, pathId } from '../input.ts';
import {
  assertMayInvite, assertMayMessage, conversationRecord, ensureDirectConversation, inboxRecords, memberConversation, membersOf, MESSAGE_KINDS, messageRecord,
  sendMessage, visibleConversation,
} from '../messaging.ts';
import { isBlockedEither } from '../privacy.ts';
import { userRowById } from '../records.ts';
import type { Router } from '../router.ts';
import { decodeCursor, encodeCursor, newId, nowIso, pageOf } from '../util.ts';

export function registerMessagingRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/inbox', 'verified', (ctx) => {
    return { inbox: inboxRecords(svc, ctx.user.id) };
  });

  r.get('/conversations/:id', 'verified', (ctx) => {
    const c = visibleConversation(svc, ctx.user.id, pathId(ctx.params.id, 'Conversation'));
    const limit = ctx.query.int('limit', { min: 1, max: 100, default: 40 });
    const cursor = decodeCursor(ctx.query.string('cursor', { max: 300 }), ['t', 'id'] as const);
    const rows = sql(db, `SELECT * FROM messages WHERE conversation_id = @c AND (@t IS NULL OR (created_at, id) < (@t, @id))
      ORDER BY created_at DESC, id DESC LIMIT @limit`).all({ c: c.id, t: cursor?.t ?? null, id: cursor?.id ?? '', limit: limit + 1 }) as MessageRow[];
    const page = pageOf(rows, limit, (last) => encodeCursor({ t: last.created_at, id: last.id }));
    const readStates = (sql(db, 'SELECT user_id, last_read_message_id, last_read_at FROM conversation_members WHERE conversation_id = ?').all(c.id) as {
      user_id: string; last_read_message_id: string | null; last_read_at: string | null;
    }[]).map((s) => ({ userId: s.user_id, lastReadMessageId: s.last_read_message_id, lastReadAt: s.last_read_at }));
    return {
      conversationId: c.id,
      conversation: conversationRecord(svc, c, ctx.user.id),
      messages: page.items.map((m) => messageRecord(svc, m, ctx.user.id)),
      readStates,
      nextCursor: page.nextCursor,
      hasMore: page.hasMore,
    };
  });

  r.post('/messages/create', 'verified', (ctx) => {
    const b = ctx.body;
    const conversationId = b.id('conversationId', true);
    const clientId = b.string('clientId', { max: 64 }) ?? null;
    const kind = b.oneOf('kind', MESSAGE_KINDS, 'text');
    const content = {
      text: kind === 'text' ? b.string('text', { required: true, max: 4000 }) : undefined,
      trackId: kind === 'track_share' ? b.id('trackId', true) : undefined,
      albumId: kind === 'album_share' ? b.id('albumId', true) : undefined,
      artistId: kind === 'artist_share' ? b.id('artistId', true) : undefined,
      userId: kind === 'profile_share' ? b.id('userId', true) : undefined,
      caption: kind !== 'text' ? b.string('caption', { max: 1000 }) : undefined,
    };
    const clean = Object.fromEntries(Object.entries(content).filter(([, v]) => v !== undefined));
    return { message: sendMessage(svc, ctx.user, { conversationId, clientId, kind, content: clean }) };
  });

  r.post('/messages/read', 'verified', (ctx) => {
    const c = visibleConversation(svc, ctx.user.id, ctx.body.id('conversationId', true));
    const message = sql(db, 'SELECT * FROM messages WHERE id = ? AND conversation_id = ?').get(ctx.body.id('messageId', true), c.id) as MessageRow | undefined;
    if (!message) throw notFound('Message not found', 'MESSAGE_NOT_FOUND');
    const state = sql(db, 'SELECT last_read_message_id, last_read_at FROM conversation_members WHERE conversation_id = ? AND user_id = ?').get(c.id, ctx.user.id) as {
      last_read_message_id: string | null; last_read_at: string | null;
    };
    const current = state.last_read_message_id
      ? (sql(db, 'SELECT created_at, id FROM messages WHERE id = ?').get(state.last_read_message_id) as { created_at: string; id: string } | undefined)
      : undefined;
    // Read positions only move forward.
    const newer = !current || message.created_at > current.created_at || (message.created_at === current.created_at && message.id > current.id);
    if (!newer) return { lastReadMessageId: state.last_read_message_id, lastReadAt: state.last_read_at };
    const at = nowIso();
    sql(db, 'UPDATE conversation_members SET last_read_message_id = ?, last_read_at = ? WHERE conversation_id = ? AND user_id = ?').run(message.id, at, c.id, ctx.user.id);
    svc.realtime.sendFromMember(c.id, ctx.user.id, { type: 'conversation.read', conversationId: c.id, userId: ctx.user.id, lastReadMessageId: message.id, lastReadAt: at });
    return { lastReadMessageId: message.id, lastReadAt: at };
  });

  r.post('/messages/unsend', 'verified', (ctx) => {
    const message = sql(db, 'SELECT * FROM messages WHERE id = ?').get(ctx.body.id('messageId', true)) as MessageRow | undefined;
    if (!message) throw notFound('Message not found', 'MESSAGE_NOT_FOUND');
    visibleConversation(svc, ctx.user.id, message.conversation_id);
    if (message.sender_id !== ctx.user.id) throw forbidden('You can only unsend your own messages.');
    db.transaction(() => {
      sql(db, 'UPDATE conversation_members SET last_read_message_id = NULL WHERE last_read_message_id = ?').run(message.id);
      sql(db, 'DELETE FROM messages WHERE id = ?').run(message.id);
    })();
    svc.realtime.sendToConversation(message.conversation_id, { type: 'message_unsent', conversationId: message.conversation_id, messageId: message.id });
    return { unsent: true };
  });

  const userArg = (id: string): UserRow => {
    const u = userRowById(db, id);
    if (!u) throw notFound('That person is not on Velto Music.', 'USER_NOT_FOUND');
    return u;
  };

  r.post('/messages/dm/ensure', 'verified', (ctx) => {
    const other = userArg(ctx.body.id('otherUserId', true));
    if (other.id === ctx.user.id) throw fieldError('otherUserId', 'You cannot start a chat with yourself.');
    if (isBlockedEither(db, ctx.user.id, other.id)) throw notFound('That person is not on Velto Music.', 'USER_NOT_FOUND');
    assertMayMessage(svc, ctx.user, other);
    return { conversationId: ensureDirectConversation(svc, ctx.user, other) };
  });

  r.post('/messages/group/create', 'verified', (ctx) => {
    const memberIds = ctx.body.idList('memberIds', { min: 1, max: 49 }).filter((id) => id !== ctx.user.id);
    if (!memberIds.length) throw fieldError('memberIds', 'Add at least one other person to the group.');
    const name = ctx.body.string('name', { max: 60 }) ?? null;
    const members = memberIds.map((id) => userArg(id));
    for (const m of members) assertMayInvite(svc, ctx.user, m);
    const id = newId('cnv');
    db.transaction(() => {
      const now = nowIso();
      sql(db, 'INSERT INTO conversations (id, type, title, created_by, created_at) VALUES (?, ?, ?, ?, ?)').run(id, 'group', name, ctx.user.id, now);
      for (const u of [ctx.user, ...members]) sql(db, 'INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)').run(id, u.id, now);
    })();
    return { conversationId: id };
  });

  r.post('/messages/group/:id/add', 'verified', (ctx) => {
    const c = memberConversation(svc, ctx.user.id, pathId(ctx.params.id, 'Conversation'));
    if (c.type !== 'group') throw badInput('Only groups take new members.');
    const invitee = userArg(ctx.body.id('userId', true));
    if (membersOf(svc, c.id).some((m) => m.id === invitee.id)) return { added: false, alreadyMember: true };
    assertMayInvite(svc, ctx.user, invitee);
    sql(db, 'INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)').run(c.id, invitee.id, nowIso());
    return { added: true };
  });

  r.post('/messages/group/:id/leave', 'verified', (ctx) => {
    const c = memberConversation(svc, ctx.user.id, pathId(ctx.params.id, 'Conversation'));
    if (c.type !== 'group') throw badInput('Only groups can be left.');
    db.transaction(() => {
      sql(db, 'DELETE FROM conversation_members WHERE conversation_id = ? AND user_id = ?').run(c.id, ctx.user.id);
      const left = (sql(db, 'SELECT COUNT(*) AS n FROM conversation_members WHERE conversation_id = ?').get(c.id) as { n: number }).n;
      if (left === 0) sql(db, 'DELETE FROM conversations WHERE id = ?').run(c.id);
    })();
    return { left: true };
  });
}

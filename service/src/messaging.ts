/**
 * Conversations and messages: the records (camelCase keys), who may message whom, and sending,
 * which stores the message and pushes it to every connection of every member.
 */
import type { Services } from './context.ts';
import { sql } from './db/database.ts';
import type { ConversationRow, MessageRow, UserRow } from './db/rows.ts';
import { forbidden, notFound } from './envelope.ts';
import { fieldError } from './input.ts';
import { areFriends, canSeeContent, followStatus, isBlockedEither } from './privacy.ts';
import {
  avatarUrlOf, catalogAlbumRowById, catalogArtistRowById, catalogSongRowById, creditLine, messagingUser, trackRowById, userRowById,
} from './records.ts';
import { artUrl } from './urls.ts';
import { newId, nowIso, parseJson } from './util.ts';

export const MESSAGE_KINDS = ['text', 'track_share', 'album_share', 'artist_share', 'profile_share'] as const;
export type MessageKind = (typeof MESSAGE_KINDS)[number];

interface Content {
  text?: string;
  trackId?: string;
  albumId?: string;
  artistId?: string;
  userId?: string;
  caption?: string;
}

/** What a share points to, resolved for the viewer; null when it is gone or hidden from them. */
function sharedEntity(svc: Services, kind: string, content: Content, viewerId: string): Record<string, unknown> | null {
  const db = svc.db;
  if (kind === 'track_share' && content.trackId) {
    const t = trackRowById(db, content.trackId);
    if (t) {
      const owner = userRowById(db, t.owner_id);
      if (!owner || !canSeeContent(db, viewerId, owner)) return null;
      return { id: t.id, name: t.name, source: 'velto', sourceId: null, artworkUrl: artUrl(svc.origins, 'cover', t.art_seed), artists: { name: creditLine(svc, t.id, owner) } };
    }
    const s = catalogSongRowById(db, content.trackId);
    if (!s) return null;
    const artist = catalogArtistRowById(db, s.artist_id);
    return { id: s.id, name: s.name, source: s.source, sourceId: s.source_id, artworkUrl: artUrl(svc.origins, 'cover', s.art_seed), artists: { name: artist?.name ?? null } };
  }
  if (kind === 'album_share' && content.albumId) {
    const a = catalogAlbumRowById(db, content.albumId);
    if (!a) return null;
    const artist = catalogArtistRowById(db, a.artist_id);
    return { id: a.id, name: a.name, source: a.source, sourceId: a.source_id, artworkUrl: artUrl(svc.origins, 'cover', a.art_seed), artists: { name: artist?.name ?? null } };
  }
  if (kind === 'artist_share' && content.artistId) {
    const a = catalogArtistRowById(db, content.artistId);
    if (!a) return null;
    return { id: a.id, name: a.name, source: a.source, sourceId: a.source_id, imageUrl: artUrl(svc.origins, 'artist', a.art_seed) };
  }
  if (kind === 'profile_share' && content.userId) {
    const u = userRowById(db, content.userId);
    if (!u || isBlockedEither(db, viewerId, u.id)) return null;
    return { id: u.id, username: u.username, displayName: u.display_name, avatarUrl: avatarUrlOf(svc, u) };
  }
  return null;
}

/** The fields that a conversation's last-message line and a full message share. */
function summary(m: MessageRow): Record<string, unknown> & { content: Content } {
  return {
    id: m.id, conversationId: m.conversation_id, senderId: m.sender_id, kind: m.kind, createdAt: m.created_at, textPlain: m.text,
    content: parseJson<Content>(m.content_json, {}),
  };
}

export function messageRecord(svc: Services, m: MessageRow, viewerId: string): Record<string, unknown> {
  const sender = userRowById(svc.db, m.sender_id);
  const rec: Record<string, unknown> & { content: Content } = {
    ...summary(m),
    clientId: m.client_id,
    sender: sender ? messagingUser(svc, sender) : null,
  };
  if (m.kind !== 'text') rec.entity = sharedEntity(svc, m.kind, rec.content, viewerId);
  return rec;
}

export function membersOf(svc: Services, conversationId: string): UserRow[] {
  return sql(svc.db, `SELECT u.* FROM conversation_members m JOIN users u ON u.id = m.user_id WHERE m.conversation_id = ? ORDER BY m.joined_at, u.id`)
    .all(conversationId) as UserRow[];
}

type MemberFields = Pick<UserRow, 'id' | 'username' | 'display_name' | 'avatar_key' | 'avatar_seed'>;

interface ConversationParts {
  members: MemberFields[];
  own: { last_read_message_id: string | null; last_read_at: string | null } | undefined;
  last: MessageRow | undefined;
}

export function conversationRecord(svc: Services, c: ConversationRow, viewerId: string): Record<string, unknown> {
  const db = svc.db;
  return recordOf(svc, c, viewerId, {
    members: membersOf(svc, c.id),
    own: sql(db, 'SELECT last_read_message_id, last_read_at FROM conversation_members WHERE conversation_id = ? AND user_id = ?').get(c.id, viewerId) as
      ConversationParts['own'],
    last: sql(db, 'SELECT * FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, id DESC LIMIT 1').get(c.id) as MessageRow | undefined,
  });
}

/**
 * The viewer's inbox, newest first, in one query: each conversation with its members, the viewer's
 * read position and the last message. A block hides a direct chat from both sides.
 */
export function inboxRecords(svc: Services, viewerId: string, limit = 500): Record<string, unknown>[] {
  const rows = sql(svc.db, `SELECT c.*, m.last_read_message_id AS own_read_id, m.last_read_at AS own_read_at,
      (SELECT json_group_array(json_object('id', u.id, 'username', u.username, 'display_name', u.display_name,
          'avatar_key', u.avatar_key, 'avatar_seed', u.avatar_seed))
        FROM (SELECT u.* FROM conversation_members cm JOIN users u ON u.id = cm.user_id
          WHERE cm.conversation_id = c.id ORDER BY cm.joined_at, u.id) u) AS members_json,
      (SELECT json_object('id', x.id, 'conversation_id', x.conversation_id, 'sender_id', x.sender_id, 'kind', x.kind,
          'text', x.text, 'content_json', x.content_json, 'client_id', x.client_id, 'created_at', x.created_at)
        FROM messages x WHERE x.conversation_id = c.id ORDER BY x.created_at DESC, x.id DESC LIMIT 1) AS last_json
    FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id AND m.user_id = @viewer
    WHERE c.type <> 'dm' OR NOT EXISTS (
      SELECT 1 FROM conversation_members o JOIN blocks b
        ON (b.blocker_id = o.user_id AND b.blocked_id = @viewer) OR (b.blocker_id = @viewer AND b.blocked_id = o.user_id)
      WHERE o.conversation_id = c.id AND o.user_id <> @viewer)
    ORDER BY COALESCE(c.last_message_at, c.created_at) DESC, c.id DESC LIMIT @limit`).all({ viewer: viewerId, limit }) as (ConversationRow & {
    own_read_id: string | null; own_read_at: string | null; members_json: string; last_json: string | null;
  })[];
  return rows.map((r) => recordOf(svc, r, viewerId, {
    members: parseJson<MemberFields[]>(r.members_json, []),
    own: { last_read_message_id: r.own_read_id, last_read_at: r.own_read_at },
    last: r.last_json ? parseJson<MessageRow | undefined>(r.last_json, undefined) : undefined,
  }));
}

function recordOf(svc: Services, c: ConversationRow, viewerId: string, { members, own, last }: ConversationParts): Record<string, unknown> {
  const other = c.type === 'dm' ? members.find((m) => m.id !== viewerId) : undefined;
  return {
    id: c.id,
    createdAt: c.created_at,
    lastMessageAt: last?.created_at ?? c.last_message_at,
    conversationType: c.type,
    title: c.title ?? '',
    otherUser: other ? messagingUser(svc, other) : null,
    members: members.map((m) => messagingUser(svc, m)),
    lastReadMessageId: own?.last_read_message_id ?? null,
    lastReadAt: own?.last_read_at ?? null,
    lastMessage: last ? summary(last) : null,
  };
}

/** The conversation, when the user is one of its members; otherwise 404. */
export function memberConversation(svc: Services, userId: string, conversationId: string): ConversationRow {
  const c = sql(svc.db, `SELECT c.* FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id
    WHERE c.id = ? AND m.user_id = ?`).get(conversationId, userId) as ConversationRow | undefined;
  if (!c) throw notFound('Conversation not found', 'CONVERSATION_NOT_FOUND');
  return c;
}

/**
 * The conversation as its member may open it: a block between the two people of a direct chat hides
 * it from both sides (as the inbox does), so it answers 404 like a conversation one is not in.
 */
export function visibleConversation(svc: Services, userId: string, conversationId: string): ConversationRow {
  const c = memberConversation(svc, userId, conversationId);
  if (c.type === 'dm') {
    const blocked = sql(svc.db, `SELECT 1 FROM conversation_members m JOIN blocks b
      ON (b.blocker_id = m.user_id AND b.blocked_id = @me) OR (b.blocker_id = @me AND b.blocked_id = m.user_id)
      WHERE m.conversation_id = @c AND m.user_id <> @me LIMIT 1`).get({ c: c.id, me: userId });
    if (blocked) throw notFound('Conversation not found', 'CONVERSATION_NOT_FOUND');
  }
  return c;
}

/** Throws 403 unless `recipient`'s "Who can message you" setting lets `sender` start or continue a direct chat. */
export function assertMayMessage(svc: Services, sender: UserRow, recipient: UserRow): void {
  const name = `@${recipient.username}`;
  if (isBlockedEither(svc.db, sender.id, recipient.id)) throw forbidden(`You can't message ${name}.`, 'MESSAGING_NOT_ALLOWED');
  switch (recipient.allow_messages_from) {
    case 'none':
      throw forbidden(`${name} doesn't accept messages.`, 'MESSAGING_NOT_ALLOWED');
    case 'friends':
      if (!areFriends(svc.db, sender.id, recipient.id)) throw forbidden('Messaging requires being friends first', 'MESSAGING_NOT_ALLOWED');
      return;
    case 'followers':
      if (followStatus(svc.db, sender.id, recipient.id) !== 'accepted') throw forbidden(`${name} only accepts messages from followers.`, 'MESSAGING_NOT_ALLOWED');
      return;
    default:
      return;
  }
}

/** Throws 403 unless `inviter` may put `invitee` into a group: friends, no block, and group invites allowed. */
export function assertMayInvite(svc: Services, inviter: UserRow, invitee: UserRow): void {
  const name = `@${invitee.username}`;
  if (isBlockedEither(svc.db, inviter.id, invitee.id)) throw forbidden(`You can't add ${name} to a group.`, 'GROUP_INVITE_NOT_ALLOWED');
  if (!invitee.allow_group_invites) throw forbidden(`${name} doesn't allow group invites.`, 'GROUP_INVITE_NOT_ALLOWED');
  if (!areFriends(svc.db, inviter.id, invitee.id)) throw forbidden(`You can only add friends to groups — ${name} isn't one yet.`, 'GROUP_INVITE_NOT_ALLOWED');
}

export interface NewMessage {
  conversationId: string;
  clientId: string | null;
  kind: MessageKind;
  content: Content;
}

/** Checks the content of a message: every kind carries what it shares, and it must exist. */
export function checkContent(svc: Services, sender: UserRow, kind: MessageKind, content: Content): void {
  const db = svc.db;
  switch (kind) {
    case 'text':
      if (!content.text) throw fieldError('text', 'Write a message first.');
      return;
    case 'track_share': {
      if (!content.trackId) throw fieldError('trackId', 'Choose a song to share.');
      const t = trackRowById(db, content.trackId);
      const owner = t ? userRowById(db, t.owner_id) : undefined;
      if (t ? !owner || !canSeeContent(db, sender.id, owner) : !catalogSongRowById(db, content.trackId)) throw fieldError('trackId', 'That song is not available.');
      return;
    }
    case 'album_share':
      if (!content.albumId || !catalogAlbumRowById(db, content.albumId)) throw fieldError('albumId', 'That album is not available.');
      return;
    case 'artist_share':
      if (!content.artistId || !catalogArtistRowById(db, content.artistId)) throw fieldError('artistId', 'That artist is not available.');
      return;
    case 'profile_share': {
      const u = content.userId ? userRowById(db, content.userId) : undefined;
      if (!u || isBlockedEither(db, sender.id, u.id)) throw fieldError('userId', 'That profile is not available.');
      return;
    }
  }
}

/**
 * Stores a message and pushes it to the members. A repeated client id of the same sender in the same
 * conversation returns the stored message instead of a second copy.
 */
export function sendMessage(svc: Services, sender: UserRow, msg: NewMessage): Record<string, unknown> {
  const db = svc.db;
  const conversation = memberConversation(svc, sender.id, msg.conversationId);
  if (conversation.type === 'dm') {
    const other = membersOf(svc, conversation.id).find((m) => m.id !== sender.id);
    if (!other) throw forbidden('This conversation has no one else in it.', 'MESSAGING_NOT_ALLOWED');
    assertMayMessage(svc, sender, other);
  }
  checkContent(svc, sender, msg.kind, msg.content);
  if (msg.clientId) {
    const existing = sql(db, 'SELECT * FROM messages WHERE conversation_id = ? AND sender_id = ? AND client_id = ?')
      .get(conversation.id, sender.id, msg.clientId) as MessageRow | undefined;
    if (existing) return messageRecord(svc, existing, sender.id);
  }
  const id = newId('msg');
  const at = nowIso();
  const text = msg.kind === 'text' ? msg.content.text ?? null : msg.content.caption ?? null;
  db.transaction(() => {
    sql(db, 'INSERT INTO messages (id, conversation_id, sender_id, kind, text, content_json, client_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)')
      .run(id, conversation.id, sender.id, msg.kind, text, JSON.stringify(msg.content), msg.clientId, at);
    sql(db, 'UPDATE conversations SET last_message_at = ? WHERE id = ?').run(at, conversation.id);
    // Your own message is read by you.
    sql(db, 'UPDATE conversation_members SET last_read_message_id = ?, last_read_at = ? WHERE conversation_id = ? AND user_id = ?')
      .run(id, at, conversation.id, sender.id);
  })();
  const row = sql(db, 'SELECT * FROM messages WHERE id = ?').get(id) as MessageRow;
  // Each member gets the message as they may see it (shared things are resolved per viewer).
  for (const member of membersOf(svc, conversation.id)) {
    svc.realtime.sendToUsers([member.id], { type: 'message_created', conversationId: conversation.id, msg: messageRecord(svc, row, member.id) });
  }
  svc.events.emit('message', conversation.id, sender.id);
  return messageRecord(svc, row, sender.id);
}

/** Finds or makes the direct conversation of two users. */
export function ensureDirectConversation(svc: Services, a: UserRow, b: UserRow): string {
  const db = svc.db;
  const key = [a.id, b.id].sort().join(':');
  return db.transaction(() => {
    const existing = sql(db, 'SELECT id FROM conversations WHERE dm_key = ?').get(key) as { id: string } | undefined;
    if (existing) {
      // Someone who left (or whose account was removed) is put back.
      for (const u of [a, b]) {
        sql(db, 'INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)').run(existing.id, u.id, nowIso());
      }
      return existing.id;
    }
    const id = newId('cnv');
    const now = nowIso();
    sql(db, 'INSERT INTO conversations (id, type, title, dm_key, created_by, created_at) VALUES (?, ?, NULL, ?, ?, ?)').run(id, 'dm', key, a.id, now);
    for (const u of [a, b]) sql(db, 'INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)').run(id, u.id, now);
    return id;
  })();
}

/**
 * The shapes in which the app holds chats: the records the API and the realtime channel deliver
 * (normalised once here, both key forms accepted), the display models the screens draw, and the
 * rules that turn one into the other (order, previews, times, unread marks, read receipts).
 */

import { localeFormat } from '../core/lib/date-format.ts';
import { filledText, firstOf, idOf, listOf, numberOf, recordOf, textOf, type Fields } from '../core/lib/fields.ts';

export type Obj = Fields;

// ---------------------------------------------------------------------------------------------
// Records

export interface UserSummary {
  id: string;
  username: string;
  displayName: string | null;
  avatarUrl: string | null;
}

export interface MessageContent {
  text: string | null;
  trackId: string | null;
  albumId: string | null;
  artistId: string | null;
  userId: string | null;
  caption: string | null;
  gifUrl: string | null;
  width: number | null;
  height: number | null;
  provider: string | null;
}

export interface SharedEntity {
  id: string | null;
  name: string | null;
  source: string | null;
  sourceId: string | null;
  artworkUrl: string | null;
  imageUrl: string | null;
  avatarUrl: string | null;
  username: string | null;
  displayName: string | null;
  artistsName: string | null;
}

export interface MessageSummary {
  id: string;
  conversationId: string;
  senderId: string;
  kind: string;
  createdAt: string;
  textPlain: string | null;
  content: MessageContent | null;
}

export interface Message extends MessageSummary {
  clientId: string | null;
  sender: UserSummary | null;
  entity: SharedEntity | null;
}

export interface ReadState {
  userId: string;
  lastReadMessageId: string | null;
  lastReadAt: string | null;
}

export type ConversationKind = 'dm' | 'group';

export interface Conversation {
  id: string;
  createdAt: string;
  lastMessageAt: string | null;
  otherUser: UserSummary | null;
  conversationType: ConversationKind;
  title: string;
  members: UserSummary[];
  lastReadMessageId: string | null;
  lastReadAt: string | null;
  lastMessage: MessageSummary | null;
}

/*
 * The normalisers are total: whatever arrives, each returns its record with every field present, or
 * null when a required field is missing. Both key spellings are read; ids may come as numbers and
 * are kept as text; a text that is empty or blank is absent (null), so no screen meets a second
 * spelling of "nothing". A malformed nested record (sender, entity, content) reads as null.
 */

/** A time is only ever ISO-8601 text: a number or a blank text is no time. */
const timeOf = (value: unknown): string | null => filledText(textOf(value));

export function normaliseUser(value: unknown): UserSummary | null {
  const o = recordOf(value);
  if (!o) return null;
  const id = idOf(o.id);
  const username = filledText(o.username);
  if (!id || !username) return null;
  return {
    id,
    username,
    displayName: firstOf(o, filledText, 'displayName', 'display_name'),
    avatarUrl: firstOf(o, filledText, 'avatarUrl', 'avatar_url'),
  };
}

export function normaliseContent(value: unknown): MessageContent | null {
  const o = recordOf(value);
  if (!o) return null;
  return {
    text: filledText(o.text),
    trackId: firstOf(o, idOf, 'trackId', 'track_id'),
    albumId: firstOf(o, idOf, 'albumId', 'album_id'),
    artistId: firstOf(o, idOf, 'artistId', 'artist_id'),
    userId: firstOf(o, idOf, 'userId', 'user_id'),
    caption: filledText(o.caption),
    gifUrl: firstOf(o, filledText, 'gifUrl', 'gif_url'),
    width: numberOf(o.width),
    height: numberOf(o.height),
    provider: filledText(o.provider),
  };
}

export function normaliseEntity(value: unknown): SharedEntity | null {
  const o = recordOf(value);
  if (!o) return null;
  const artists = recordOf(o.artists);
  return {
    id: idOf(o.id),
    name: filledText(o.name),
    source: filledText(o.source),
    sourceId: firstOf(o, idOf, 'sourceId', 'source_id'),
    artworkUrl: firstOf(o, filledText, 'artworkUrl', 'artwork_url'),
    imageUrl: firstOf(o, filledText, 'imageUrl', 'image_url'),
    avatarUrl: firstOf(o, filledText, 'avatarUrl', 'avatar_url'),
    username: filledText(o.username),
    displayName: firstOf(o, filledText, 'displayName', 'display_name'),
    artistsName: artists ? filledText(artists.name) : null,
  };
}

export function normaliseMessageSummary(value: unknown): MessageSummary | null {
  const o = recordOf(value);
  if (!o) return null;
  const id = idOf(o.id);
  const conversationId = firstOf(o, idOf, 'conversationId', 'conversation_id');
  const senderId = firstOf(o, idOf, 'senderId', 'sender_id');
  const kind = filledText(o.kind);
  const createdAt = firstOf(o, timeOf, 'createdAt', 'created_at');
  if (!id || !conversationId || !senderId || !kind || !createdAt) return null;
  return {
    id,
    conversationId,
    senderId,
    kind,
    createdAt,
    textPlain: firstOf(o, filledText, 'textPlain', 'text_plain'),
    content: normaliseContent(o.content),
  };
}

export function normaliseMessage(value: unknown): Message | null {
  const summary = normaliseMessageSummary(value);
  const o = recordOf(value);
  if (!summary || !o) return null;
  return {
    ...summary,
    clientId: firstOf(o, idOf, 'clientId', 'client_id'),
    sender: normaliseUser(o.sender),
    entity: normaliseEntity(o.entity),
  };
}

export function normaliseReadState(value: unknown): ReadState | null {
  const o = recordOf(value);
  if (!o) return null;
  const userId = firstOf(o, idOf, 'userId', 'user_id');
  if (!userId) return null;
  return {
    userId,
    lastReadMessageId: firstOf(o, idOf, 'lastReadMessageId', 'last_read_message_id'),
    lastReadAt: firstOf(o, timeOf, 'lastReadAt', 'last_read_at'),
  };
}

export function normaliseConversation(value: unknown): Conversation | null {
  const o = recordOf(value);
  if (!o) return null;
  const id = idOf(o.id);
  const createdAt = firstOf(o, timeOf, 'createdAt', 'created_at');
  if (!id || !createdAt) return null;
  return {
    id,
    createdAt,
    lastMessageAt: firstOf(o, timeOf, 'lastMessageAt', 'last_message_at'),
    otherUser: firstOf(o, normaliseUser, 'otherUser', 'other_user'),
    conversationType: firstOf(o, filledText, 'conversationType', 'conversation_type') === 'group' ? 'group' : 'dm',
    title: filledText(o.title) ?? '',
    members: listOf(o.members, normaliseUser),
    lastReadMessageId: firstOf(o, idOf, 'lastReadMessageId', 'last_read_message_id'),
    lastReadAt: firstOf(o, timeOf, 'lastReadAt', 'last_read_at'),
    lastMessage: firstOf(o, normaliseMessageSummary, 'lastMessage', 'last_message'),
  };
}

/** The summary of a full message (what an inbox row keeps of its last message). */
export function summaryOf(message: MessageSummary): MessageSummary {
  const { id, conversationId, senderId, kind, createdAt, textPlain, content } = message;
  return { id, conversationId, senderId, kind, createdAt, textPlain, content };
}

// ---------------------------------------------------------------------------------------------
// Times

/** Epoch milliseconds of an ISO-8601 text, or null when missing or unparsable. */
export function parseTime(value: string | null | undefined): number | null {
  if (!value) return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

const shortDate = localeFormat({ month: '2-digit', day: '2-digit', year: '2-digit' });
const timeOfDay = localeFormat({ hour: 'numeric', minute: '2-digit' });

/** "just now", "5m", "3h", "2d", "1w", or the short date from 28 days on; empty when unusable. */
export function relativeTime(value: string | null | undefined, now: number = Date.now()): string {
  const at = parseTime(value);
  if (at === null) return '';
  const s = Math.max(0, Math.floor((now - at) / 1000));
  if (s < 45) return 'just now';
  const m = Math.floor(s / 60);
  if (m < 60) return m <= 1 ? '1m' : `${m}m`;
  const h = Math.floor(m / 60);
  if (h < 24) return h === 1 ? '1h' : `${h}h`;
  const d = Math.floor(h / 24);
  if (d < 7) return d === 1 ? '1d' : `${d}d`;
  const w = Math.floor(d / 7);
  if (w <= 3) return w === 1 ? '1w' : `${w}w`;
  return shortDate(at);
}

/** The local time of day ("3:07 PM" in US English); empty when unusable. */
export function clockTime(value: string | null | undefined): string {
  const at = parseTime(value);
  if (at === null) return '';
  return timeOfDay(at);
}

// ---------------------------------------------------------------------------------------------
// Display models

export interface Chat {
  id: string;
  kind: ConversationKind;
  name: string;
  subtitle: string;
  avatarUrl: string | null;
  lastMessage: string;
  time: string;
  unreadCount: number;
  otherUserId: string | null;
  memberNames: string[];
  members: UserSummary[];
}

export type AttachmentKind = 'song' | 'album' | 'artist' | 'profile' | 'gif';

export interface Attachment {
  id: string;
  kind: AttachmentKind;
  title: string;
  subtitle: string | null;
  imageUrl: string | null;
  gifUrl: string | null;
  gifWidth: number | null;
  gifHeight: number | null;
  username: string | null;
  entityId: string | null;
  source: string | null;
  sourceId: string | null;
}

export interface MessageView {
  id: string;
  kind: string;
  senderId: string;
  senderName: string;
  text: string | null;
  caption: string | null;
  isMine: boolean;
  createdAt: string;
  isSending: boolean;
  /** An own text the service did not take: it stays in the thread, marked, until it is sent again or discarded. */
  failed: boolean;
  readReceiptLabel: string | null;
  attachment: Attachment | null;
  clientId: string | null;
}

export interface ThreadState {
  messages: MessageView[];
  nextCursor: string | null;
  hasMore: boolean;
  readStates: ReadState[];
  isLoading: boolean;
  isLoadingOlder: boolean;
  error: string | null;
}

export interface TypingEntry {
  userId: string;
  username: string | null;
  expiresAt: number;
}

export const EMPTY_THREAD: ThreadState = Object.freeze({
  messages: [],
  nextCursor: null,
  hasMore: false,
  readStates: [],
  isLoading: false,
  isLoadingOlder: false,
  error: null,
}) as ThreadState;

/** Stands for a conversation the inbox does not (yet) hold. */
export function placeholderChat(id: string): Chat {
  return {
    id,
    kind: 'dm',
    name: 'Chat',
    subtitle: '',
    avatarUrl: null,
    lastMessage: '',
    time: '',
    unreadCount: 0,
    otherUserId: null,
    memberNames: [],
    members: [],
  };
}

function trimmedOrNull(value: string | null | undefined): string | null {
  const text = value?.trim();
  return text ? text : null;
}

/** A person's shown name: the display name, else the username. */
export function shownName(user: Pick<UserSummary, 'displayName' | 'username'>): string {
  return user.displayName || user.username;
}

const PREVIEW_BY_KIND: Record<string, string> = {
  text: 'Message',
  track_share: 'Sent a track',
  gif: 'Sent a GIF',
  album_share: 'Sent an album',
  artist_share: 'Sent an artist',
  profile_share: 'Sent a profile',
};

/** The inbox line of a conversation's last message. */
export function previewText(message: MessageSummary | null): string {
  if (!message) return 'No messages yet';
  return trimmedOrNull(message.textPlain) ?? trimmedOrNull(message.content?.text) ?? PREVIEW_BY_KIND[message.kind] ?? 'Message';
}

/** Whether the conversation's last message is one the signed-in user has not read. */
export function isUnread(conversation: Conversation, selfUserId: string | null): boolean {
  const last = conversation.lastMessage;
  if (!selfUserId || !last || last.senderId === selfUserId) return false;
  if (conversation.conversationType === 'dm' && conversation.otherUser && last.senderId !== conversation.otherUser.id) return false;
  const readAt = parseTime(conversation.lastReadAt);
  const lastAt = parseTime(last.createdAt);
  if (readAt === null || lastAt === null) return true;
  return readAt < lastAt;
}

export function toChat(conversation: Conversation, selfUserId: string | null, now: number = Date.now()): Chat {
  const group = conversation.conversationType === 'group';
  const other = conversation.otherUser;
  const count = conversation.members.length;
  return {
    id: conversation.id,
    kind: conversation.conversationType,
    name: group ? conversation.title || 'Group' : other ? other.displayName || other.username || 'Chat' : 'Chat',
    subtitle: group ? (count === 1 ? '1 member' : `${count} members`) : other ? `@${other.username}` : '',
    avatarUrl: group ? null : (other?.avatarUrl ?? null),
    lastMessage: previewText(conversation.lastMessage),
    time: relativeTime(conversation.lastMessageAt ?? conversation.lastMessage?.createdAt, now),
    unreadCount: isUnread(conversation, selfUserId) ? 1 : 0,
    otherUserId: other?.id ?? null,
    memberNames: conversation.members.map(shownName),
    members: conversation.members,
  };
}

/** Newest activity first; stable; an unparsable time sorts last. */
export function sortInbox(rows: readonly Conversation[]): Conversation[] {
  const at = (c: Conversation) => parseTime(c.lastMessageAt ?? c.createdAt) ?? 0;
  return rows
    .map((row, index) => ({ row, index, time: at(row) }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .map((entry) => entry.row);
}

/** A card of this kind with nothing on it yet. */
export function blankAttachment(id: string, kind: AttachmentKind): Attachment {
  return { id, kind, title: '', subtitle: null, imageUrl: null, gifUrl: null, gifWidth: null, gifHeight: null, username: null, entityId: null, source: null, sourceId: null };
}

/** The card data of a non-text message, or null. */
export function attachmentOf(message: Message): Attachment | null {
  const e = message.entity;
  const base = blankAttachment(message.id, 'song');
  const fromEntity = { entityId: e?.id ?? null, source: e?.source ?? null, sourceId: e?.sourceId ?? null };
  switch (message.kind) {
    case 'track_share':
      return { ...base, ...fromEntity, kind: 'song', title: e?.name || 'Track', subtitle: e?.artistsName ?? null, imageUrl: e?.artworkUrl ?? null };
    case 'album_share':
      return { ...base, ...fromEntity, kind: 'album', title: e?.name || 'Album', subtitle: e?.artistsName ?? null, imageUrl: e?.artworkUrl ?? null };
    case 'artist_share':
      return { ...base, ...fromEntity, kind: 'artist', title: e?.name || 'Artist', imageUrl: e?.imageUrl ?? null };
    case 'profile_share': {
      const username = e?.username || null;
      return {
        ...base,
        kind: 'profile',
        title: e?.displayName ?? (username || 'Profile'),
        subtitle: username ? `@${username}` : null,
        imageUrl: e?.avatarUrl ?? null,
        username,
        entityId: e?.id ?? null,
      };
    }
    case 'gif':
      return {
        ...base,
        kind: 'gif',
        title: 'GIF',
        gifUrl: message.content?.gifUrl ?? null,
        gifWidth: message.content?.width ?? null,
        gifHeight: message.content?.height ?? null,
      };
    default:
      return null;
  }
}

/** Turns a message into its view; the receipt label is set by `withReceipts`. */
export function toMessageView(message: Message, chat: Chat, selfUserId: string | null): MessageView {
  const isMine = selfUserId !== null && message.senderId === selfUserId;
  const sender = message.sender;
  return {
    id: message.id,
    kind: message.kind,
    senderId: message.senderId,
    senderName: (sender && (sender.displayName || sender.username)) || (isMine ? 'You' : chat.name),
    text: message.kind === 'text' ? (trimmedOrNull(message.textPlain) ?? trimmedOrNull(message.content?.text)) : null,
    caption: message.kind === 'text' ? null : (trimmedOrNull(message.content?.caption) ?? trimmedOrNull(message.textPlain)),
    isMine,
    createdAt: message.createdAt,
    isSending: false,
    failed: false,
    readReceiptLabel: null,
    attachment: attachmentOf(message),
    clientId: message.clientId,
  };
}

/** "Read at 3:07 PM" or "Seen" on the own message the peer of a direct chat read last; else null. */
export function receiptLabel(view: MessageView, chat: Chat, readStates: readonly ReadState[]): string | null {
  if (chat.kind !== 'dm' || !view.isMine || !chat.otherUserId) return null;
  const peer = readStates.find((state) => state.userId === chat.otherUserId);
  if (!peer || peer.lastReadMessageId !== view.id) return null;
  const time = clockTime(peer.lastReadAt);
  return time ? `Read at ${time}` : 'Seen';
}

/**
 * Computes every receipt label of a thread again. Views whose label did not change are kept, and
 * so is the list itself when nothing changed, so rows and the scroll logic see no change.
 */
export function withReceipts(messages: MessageView[], chat: Chat, readStates: readonly ReadState[]): MessageView[] {
  let changed = false;
  const next = messages.map((view) => {
    const label = receiptLabel(view, chat, readStates);
    if (label === view.readReceiptLabel) return view;
    changed = true;
    return { ...view, readReceiptLabel: label };
  });
  return changed ? next : messages;
}

/** A client id: "c_", epoch milliseconds, "_", four random digits. */
export function makeClientId(now: number = Date.now(), random: () => number = Math.random): string {
  return `c_${now}_${1000 + Math.floor(random() * 9000)}`;
}

/** The initials of a name: "?" for none, else the first letters of the first two words, upper case. */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = (word: string) => Array.from(word)[0] ?? '';
  return (words.length === 1 ? first(words[0]!) : first(words[0]!) + first(words[1]!)).toUpperCase();
}


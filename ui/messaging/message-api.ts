/**
 * The messaging calls of the API: each sends through the API client and normalises what comes
 * back, so the store only ever sees typed records.
 */
import { endpoints, request } from '../core/api/index.ts';
import {
  normaliseConversation,
  normaliseMessage,
  normaliseReadState,
  normaliseUser,
  type Conversation,
  type Message,
  type ReadState,
  type UserSummary,
} from './conversation-model.ts';
import { booleanOf, firstOf, listOf, recordOf, textOf } from '../core/lib/fields.ts';

export const PAGE_SIZE = 40;

export interface ConversationPage {
  conversationId: string;
  /** Newest first. */
  messages: Message[];
  readStates: ReadState[];
  nextCursor: string | null;
  hasMore: boolean;
}

export type MessageBody = Record<string, unknown> & { conversationId: string; clientId: string; kind: string };
export async function fetchInbox(): Promise<Conversation[]> {
  const result = recordOf(await request(endpoints.inbox));
  return listOf(result?.inbox, normaliseConversation);
}

export async function fetchConversation(id: string, options: { limit?: number; cursor?: string | null } = {}): Promise<ConversationPage> {
  const result = recordOf(await request(endpoints.conversation(id), { query: { limit: options.limit ?? PAGE_SIZE, cursor: options.cursor ?? null } })) ?? {};
  return {
    conversationId: firstOf(result, textOf, 'conversationId', 'conversation_id') ?? id,
    messages: listOf(result.messages, normaliseMessage),
    readStates: listOf(result.readStates, normaliseReadState),
    nextCursor: firstOf(result, textOf, 'nextCursor', 'next_cursor'),
    hasMore: firstOf(result, booleanOf, 'hasMore', 'has_more') === true,
  };
}

export async function createMessage(body: MessageBody): Promise<Message> {
  const result = recordOf(await request(endpoints.messagesCreate, { body }));
  const message = normaliseMessage(result?.message);
  if (!message) throw new Error('Bad message payload');
  return message;
}

export function sendTextMessage(conversationId: string, clientId: string, text: string): Promise<Message> {
  return createMessage({ conversationId, clientId, kind: 'text', text });
}

function share(kind: string, idKey: string) {
  return (conversationId: string, clientId: string, id: string, caption?: string | null): Promise<Message> => {
    const body: MessageBody = { conversationId, clientId, kind, [idKey]: id };
    if (caption) body.caption = caption;
    return createMessage(body);
  };
}

export const shareTrack = share('track_share', 'trackId');
export const shareAlbum = share('album_share', 'albumId');
export const shareArtist = share('artist_share', 'artistId');
export const shareProfile = share('profile_share', 'userId');

function resultId(result: unknown, key: string): string | null {
  const record = recordOf(recordOf(result)?.[key]);
  const id = record ? firstOf(record, textOf, 'id') : null;
  return id || null;
}

export async function resolveAppleTrack(appleId: string): Promise<string> {
  const id = resultId(await request(endpoints.appleTrack(appleId)), 'track');
  if (!id) throw new Error('Couldnt resolve song');
  return id;
}

export async function resolveAppleAlbum(appleId: string): Promise<string> {
  const id = resultId(await request(endpoints.appleAlbum(appleId)), 'album');
  if (!id) throw new Error('Couldnt resolve album');
  return id;
}

export async function resolveAppleArtist(appleId: string): Promise<string> {
  const id = resultId(await request(endpoints.appleArtist(appleId)), 'artist');
  if (!id) throw new Error('Couldnt resolve artist');
  return id;
}

/** The catalogue search answer unchanged; the share pickers read it. */
export async function lookupUser(username: string): Promise<UserSummary> {
  const user = normaliseUser(recordOf(await request(endpoints.userProfile(username)))?.user);
  if (!user) throw new Error('User not found');
  return user;
}

export async function markRead(conversationId: string, messageId: string): Promise<void> {
  await request(endpoints.messagesRead, { body: { conversationId, messageId } });
}

function conversationIdOf(result: unknown): string {
  const o = recordOf(result);
  const id = o ? firstOf(o, textOf, 'conversationId', 'conversation_id') : null;
  if (!id) throw new Error('Missing conversation id');
  return id;
}

/** The direct chat with this user, made when there is none yet. */
export async function ensureDm(otherUserId: string): Promise<string> {
  return conversationIdOf(await request(endpoints.messagesDmEnsure, { body: { otherUserId } }));
}

export async function createGroup(memberIds: string[], name?: string | null): Promise<string> {
  const body: Record<string, unknown> = { memberIds };
  const trimmed = name?.trim();
  if (trimmed) body.name = trimmed;
  return conversationIdOf(await request(endpoints.groupCreate, { body }));
}

export async function addGroupMember(conversationId: string, userId: string): Promise<void> {
  await request(endpoints.groupAddMember(conversationId), { body: { userId } });
}

export async function leaveGroup(conversationId: string): Promise<void> {
  await request(endpoints.groupLeave(conversationId));
}

export async function fetchFriends(): Promise<UserSummary[]> {
  return listOf(recordOf(await request(endpoints.myFriends))?.friends, normaliseUser);
}

/** A one-time credential for one realtime handshake; never stored or logged. */
export async function fetchRealtimeTicket(): Promise<string> {
  const o = recordOf(await request(endpoints.realtimeTicket));
  const ticket = o ? firstOf(o, textOf, 'ticket') : null;
  if (!ticket) throw new Error('No realtime ticket');
  return ticket;
}

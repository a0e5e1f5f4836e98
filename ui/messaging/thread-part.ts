/**
 * Threads: the pages of each opened conversation, read positions, and sending. A send shows at once
 * under a client id and is replaced by the service's copy, whichever of the answer and the realtime
 * echo comes first. A text the service does not take stays, marked failed, until it is sent again
 * or discarded; a share that fails is removed.
 */
import { errorText } from '../core/lib/store-data.ts';
import {
  blankAttachment,
  EMPTY_THREAD,
  makeClientId,
  normaliseContent,
  placeholderChat,
  toMessageView,
  withReceipts,
  type Attachment,
  type Chat,
  type Message,
  type MessageView,
  type ReadState,
  type ThreadState,
} from './conversation-model.ts';
import type { LastMessage } from './inbox-part.ts';
import * as api from './message-api.ts';
import { messageGeneration } from './message-generation.ts';
import type { MessageGet, MessageSet } from './message-store.ts';
import { realtimeClient } from './realtime-client.ts';

/** The longest text the service stores in one message. */
export const MAX_MESSAGE_LENGTH = 4000;
export const SEND_FAILED_TEXT = 'Couldnt send message';

/** What the share sheet picked: a catalogue song, album or artist, or a person's profile. */
export type ShareCard =
  | { kind: 'song'; appleSourceId: string; title: string; artistName: string | null; artworkUrl: string | null }
  | { kind: 'album'; appleSourceId: string; title: string; artistName: string | null; artworkUrl: string | null }
  | { kind: 'artist'; appleSourceId: string; name: string; imageUrl: string | null }
  | { kind: 'profile'; userId: string; username: string; displayName: string | null; avatarUrl: string | null };

interface ShareRule<K extends ShareCard['kind']> {
  messageKind: string;
  /** The card shown while the share is on its way. */
  card: (picked: Extract<ShareCard, { kind: K }>) => Partial<Attachment>;
  send: (conversationId: string, clientId: string, picked: Extract<ShareCard, { kind: K }>) => Promise<Message>;
}

/** Per kind of card: its message kind, its optimistic card, and how it reaches the service. */
const SHARES: { [K in ShareCard['kind']]: ShareRule<K> } = {
  song: {
    messageKind: 'track_share',
    card: (c) => ({ title: c.title, subtitle: c.artistName, imageUrl: c.artworkUrl, source: 'apple_music', sourceId: c.appleSourceId }),
    send: async (id, clientId, c) => api.shareTrack(id, clientId, await api.resolveAppleTrack(c.appleSourceId)),
  },
  album: {
    messageKind: 'album_share',
    card: (c) => ({ title: c.title, subtitle: c.artistName, imageUrl: c.artworkUrl, source: 'apple_music', sourceId: c.appleSourceId }),
    send: async (id, clientId, c) => api.shareAlbum(id, clientId, await api.resolveAppleAlbum(c.appleSourceId)),
  },
  artist: {
    messageKind: 'artist_share',
    card: (c) => ({ title: c.name, imageUrl: c.imageUrl, source: 'apple_music', sourceId: c.appleSourceId }),
    send: async (id, clientId, c) => api.shareArtist(id, clientId, await api.resolveAppleArtist(c.appleSourceId)),
  },
  profile: {
    messageKind: 'profile_share',
    card: (c) => ({ title: c.displayName || c.username, subtitle: `@${c.username}`, imageUrl: c.avatarUrl, username: c.username, entityId: c.userId }),
    send: (id, clientId, c) => api.shareProfile(id, clientId, c.userId),
  },
};

export interface ThreadPart {
  threadStates: Record<string, ThreadState>;
  /** The conversation on screen, if any (read marks follow what the user is looking at). */
  viewingConversationId: string | null;
  /** A failed text send's notice per conversation, shown under the composer until its next change or a send succeeds. */
  sendErrors: Record<string, string>;

  loadThread: (chat: Chat) => Promise<void>;
  loadOlderMessages: (chat: Chat) => Promise<void>;
  sendText: (chat: Chat, text: string) => Promise<void>;
  /** Shares a song, album, artist or profile: the card shows at once and goes again when the share fails. */
  sendShare: (chat: Chat, card: ShareCard) => Promise<void>;
  sendTrackShare: (chat: Chat, appleSourceId: string, title: string, artistName: string | null, artworkUrl: string | null) => Promise<void>;
  sendAlbumShare: (chat: Chat, appleSourceId: string, title: string, artistName: string | null, artworkUrl: string | null) => Promise<void>;
  sendArtistShare: (chat: Chat, appleSourceId: string, name: string, imageUrl: string | null) => Promise<void>;
  sendProfileShare: (chat: Chat, userId: string, username: string, displayName: string | null, avatarUrl: string | null) => Promise<void>;
  /** Sends a failed text again under its client id (the service keeps one message per client id). */
  retrySend: (conversationId: string, clientId: string) => Promise<void>;
  /** Lets a failed text go: its entry leaves the thread and the inbox row shows the message before it. */
  discardSend: (conversationId: string, clientId: string) => void;
  setViewing: (conversationId: string | null) => void;
  /** Marks the newest message of a loaded conversation read when its Chat shows unread. */
  markSeen: (conversationId: string) => void;
  clearSendError: (conversationId: string) => void;

  // Internal operations, also used by the realtime handler.
  mergeMessage: (conversationId: string, message: Message) => boolean;
  applyReadState: (conversationId: string, userId: string, lastReadMessageId: string | null, lastReadAt: string | null) => void;
  settleSend: (conversationId: string, clientId: string, message: Message) => void;
  /** Removes one entry (an unsent message) from a loaded thread. */
  removeEntry: (conversationId: string, entryId: string) => void;
}

export function initialThreadState() {
  return {
    threadStates: {} as Record<string, ThreadState>,
    viewingConversationId: null as string | null,
    sendErrors: {} as Record<string, string>,
  };
}

/** Threads whose first page has arrived. */
const loadedThreads = new Set<string>();
/** Loaded threads that missed events during an outage: their newest page is fetched when next opened. */
const staleThreads = new Set<string>();
/** Per own entry not yet confirmed: what its inbox row showed before the entry took its place. */
const lastBefore = new Map<string, LastMessage>();

export function isThreadLoaded(conversationId: string): boolean {
  return loadedThreads.has(conversationId);
}

export function forgetThread(conversationId: string): void {
  loadedThreads.delete(conversationId);
  staleThreads.delete(conversationId);
}

export function resetThreads(): void {
  loadedThreads.clear();
  staleThreads.clear();
  lastBefore.clear();
}

export function createThreadPart(set: MessageSet, get: MessageGet) {
  const chatOf = (conversationId: string): Chat => get().chats.find((chat) => chat.id === conversationId) ?? placeholderChat(conversationId);
  const threadOf = (conversationId: string): ThreadState => get().threadStates[conversationId] ?? EMPTY_THREAD;

  const patchThread = (conversationId: string, patch: Partial<ThreadState>) => {
    set((state) => ({
      threadStates: { ...state.threadStates, [conversationId]: { ...(state.threadStates[conversationId] ?? EMPTY_THREAD), ...patch } },
    }));
  };

  const relabel = (conversationId: string, messages: MessageView[], readStates: readonly ReadState[]) =>
    withReceipts(messages, chatOf(conversationId), readStates);

  /** A client id not yet used in this thread. */
  const freshClientId = (conversationId: string): string => {
    const used = new Set(threadOf(conversationId).messages.flatMap((view) => [view.id, view.clientId]));
    let id = makeClientId();
    while (used.has(id)) id = makeClientId();
    return id;
  };

  const appendOptimistic = (conversationId: string, clientId: string, kind: string, text: string | null, attachment: Attachment | null): MessageView => {
    const view: MessageView = {
      id: clientId,
      clientId,
      kind,
      senderId: get().selfUserId ?? '',
      senderName: 'You',
      text,
      caption: null,
      isMine: true,
      createdAt: new Date().toISOString(),
      isSending: true,
      failed: false,
      readReceiptLabel: null,
      attachment,
    };
    patchThread(conversationId, { messages: [...threadOf(conversationId).messages, view] });
    return view;
  };

  /** Merges a page (newest first) into what the thread holds: page first, then the entries it lacks. */
  const mergePage = (conversationId: string, page: api.ConversationPage, current: MessageView[]): MessageView[] => {
    const chat = chatOf(conversationId);
    const self = get().selfUserId;
    const views = [...page.messages].reverse().map((message) => toMessageView(message, chat, self));
    const ids = new Set(views.map((view) => view.id));
    const ownClientIds = new Set(views.filter((view) => view.isMine && view.clientId).map((view) => view.clientId));
    const rest = current.filter((view) => !ids.has(view.id) && !(view.isMine && ownClientIds.has(view.clientId ?? view.id)));
    return [...views, ...rest];
  };

  /** Marks the newest confirmed message read, then applies it to the row; failures are ignored. */
  const markNewestRead = async (conversationId: string, deliver: boolean) => {
    const newest = [...threadOf(conversationId).messages].reverse().find((view) => !view.isSending && !view.failed);
    if (!newest) return;
    const token = messageGeneration.current();
    try {
      await api.markRead(conversationId, newest.id);
    } catch {
      return;
    }
    if (!messageGeneration.isCurrent(token)) return;
    const self = get().selfUserId;
    if (self) get().applyOwnRead(conversationId, self, newest.id, newest.createdAt);
    if (deliver) realtimeClient.sendDelivered(conversationId, newest.id);
  };

  /** Fetches the newest page of a loaded thread and merges it by id (after an outage). */
  const catchUp = async (conversationId: string) => {
    const token = messageGeneration.current();
    staleThreads.delete(conversationId);
    try {
      const page = await api.fetchConversation(conversationId, { limit: api.PAGE_SIZE });
      if (!messageGeneration.isCurrent(token) || !get().threadStates[conversationId]) return;
      for (const message of [...page.messages].reverse()) get().mergeMessage(conversationId, message);
      const thread = threadOf(conversationId);
      patchThread(conversationId, { readStates: page.readStates, messages: relabel(conversationId, thread.messages, page.readStates) });
    } catch {
      staleThreads.add(conversationId);
    }
  };

  /** What the row showed before `unsentId`, passing over entries that failed too. */
  const shownBefore = (conversationId: string, unsentId: string): LastMessage | undefined => {
    const failed = new Set(threadOf(conversationId).messages.filter((view) => view.failed).map((view) => view.id));
    let before = lastBefore.get(unsentId);
    while (before?.lastMessage && failed.has(before.lastMessage.id) && lastBefore.has(before.lastMessage.id)) {
      before = lastBefore.get(before.lastMessage.id);
    }
    return before;
  };

  /**
   * Shows the text at once and sends it. When the send fails nothing the user wrote is lost: the entry
   * stays, marked failed (with "Retry" and "Discard"), and the inbox row gets back the last message it had before.
   */
  const sendTextAs = async (id: string, text: string, clientId: string) => {
    get().clearSendError(id);
    const view = appendOptimistic(id, clientId, 'text', text, null);
    const row = get().inboxRows.find((candidate) => candidate.id === id);
    if (row) lastBefore.set(clientId, { lastMessage: row.lastMessage, lastMessageAt: row.lastMessageAt });
    get().bumpInbox(id, {
      id: clientId,
      conversationId: id,
      senderId: view.senderId,
      kind: 'text',
      createdAt: view.createdAt,
      textPlain: text,
      content: normaliseContent({ text }),
      clientId,
      sender: null,
      entity: null,
    });
    const token = messageGeneration.current();
    try {
      const message = await api.sendTextMessage(id, clientId, text);
      if (messageGeneration.isCurrent(token)) get().settleSend(id, clientId, message);
    } catch {
      if (!messageGeneration.isCurrent(token)) return;
      const thread = threadOf(id);
      patchThread(id, { messages: thread.messages.map((entry) => (entry.id === clientId ? { ...entry, isSending: false, failed: true } : entry)) });
      const before = shownBefore(id, clientId);
      if (before) get().putBackLastMessage(id, clientId, before);
      set((state) => ({ sendErrors: { ...state.sendErrors, [id]: SEND_FAILED_TEXT } }));
    }
  };

  const part: Omit<ThreadPart, keyof ReturnType<typeof initialThreadState>> = {
    async loadThread(chat) {
      const id = chat.id;
      const thread = threadOf(id);
      if (thread.isLoading) return;
      if (loadedThreads.has(id)) {
        if (staleThreads.has(id)) await catchUp(id);
        if (chatOf(id).unreadCount > 0) await markNewestRead(id, false);
        return;
      }
      patchThread(id, { isLoading: true, error: null });
      const token = messageGeneration.current();
      let page: api.ConversationPage;
      try {
        page = await api.fetchConversation(id, { limit: api.PAGE_SIZE });
      } catch (error) {
        if (messageGeneration.isCurrent(token)) patchThread(id, { isLoading: false, error: errorText(error, 'Couldnt load chat') });
        return;
      }
      if (!messageGeneration.isCurrent(token)) return;
      loadedThreads.add(id);
      const messages = mergePage(id, page, threadOf(id).messages);
      patchThread(id, {
        messages: relabel(id, messages, page.readStates),
        nextCursor: page.nextCursor,
        hasMore: page.hasMore,
        readStates: page.readStates,
        isLoading: false,
        isLoadingOlder: false,
        error: null,
      });
      if (page.messages.length > 0) await markNewestRead(id, true);
    },

    async loadOlderMessages(chat) {
      const id = chat.id;
      const thread = threadOf(id);
      if (!thread.hasMore || !thread.nextCursor || thread.isLoading || thread.isLoadingOlder) return;
      patchThread(id, { isLoadingOlder: true });
      const token = messageGeneration.current();
      try {
        const page = await api.fetchConversation(id, { limit: api.PAGE_SIZE, cursor: thread.nextCursor });
        if (!messageGeneration.isCurrent(token)) return;
        const current = threadOf(id);
        const held = new Set(current.messages.map((view) => view.id));
        const self = get().selfUserId;
        const chatNow = chatOf(id);
        const older = [...page.messages]
          .reverse()
          .map((message) => toMessageView(message, chatNow, self))
          .filter((view) => !held.has(view.id));
        patchThread(id, {
          messages: relabel(id, [...older, ...current.messages], current.readStates),
          nextCursor: page.nextCursor,
          hasMore: page.hasMore,
          isLoadingOlder: false,
        });
      } catch {
        if (messageGeneration.isCurrent(token)) patchThread(id, { isLoadingOlder: false });
      }
    },

    async sendText(chat, text) {
      const trimmed = text.trim().slice(0, MAX_MESSAGE_LENGTH);
      if (!trimmed) return;
      get().stopLocalTyping(chat.id);
      await sendTextAs(chat.id, trimmed, freshClientId(chat.id));
    },

    async sendShare(chat, card) {
      const rule = SHARES[card.kind] as ShareRule<ShareCard['kind']>;
      const clientId = freshClientId(chat.id);
      appendOptimistic(chat.id, clientId, rule.messageKind, null, { ...blankAttachment(clientId, card.kind), ...rule.card(card) });
      const token = messageGeneration.current();
      try {
        const message = await rule.send(chat.id, clientId, card);
        if (messageGeneration.isCurrent(token)) get().settleSend(chat.id, clientId, message);
      } catch {
        if (messageGeneration.isCurrent(token)) get().removeEntry(chat.id, clientId);
      }
    },

    sendTrackShare(chat, appleSourceId, title, artistName, artworkUrl) {
      return get().sendShare(chat, { kind: 'song', appleSourceId, title, artistName, artworkUrl });
    },

    sendAlbumShare(chat, appleSourceId, title, artistName, artworkUrl) {
      return get().sendShare(chat, { kind: 'album', appleSourceId, title, artistName, artworkUrl });
    },

    sendArtistShare(chat, appleSourceId, name, imageUrl) {
      return get().sendShare(chat, { kind: 'artist', appleSourceId, name, imageUrl });
    },

    sendProfileShare(chat, userId, username, displayName, avatarUrl) {
      return get().sendShare(chat, { kind: 'profile', userId, username, displayName, avatarUrl });
    },

    async retrySend(conversationId, clientId) {
      const entry = threadOf(conversationId).messages.find((view) => view.id === clientId && view.failed);
      if (!entry?.text) return;
      get().removeEntry(conversationId, clientId);
      await sendTextAs(conversationId, entry.text, clientId);
    },

    discardSend(conversationId, clientId) {
      const thread = threadOf(conversationId);
      if (!thread.messages.some((view) => view.id === clientId && view.failed)) return;
      const before = shownBefore(conversationId, clientId);
      if (before) get().putBackLastMessage(conversationId, clientId, before);
      // Entries that came after it and fell back on it now fall back on what it had.
      for (const [id, held] of lastBefore) {
        if (held.lastMessage?.id === clientId && before) lastBefore.set(id, before);
      }
      lastBefore.delete(clientId);
      get().removeEntry(conversationId, clientId);
      if (!threadOf(conversationId).messages.some((view) => view.failed)) get().clearSendError(conversationId);
    },

    setViewing(conversationId) {
      if (get().viewingConversationId !== conversationId) set({ viewingConversationId: conversationId });
    },

    markSeen(conversationId) {
      if (loadedThreads.has(conversationId) && chatOf(conversationId).unreadCount > 0) void markNewestRead(conversationId, false);
    },

    clearSendError(conversationId) {
      if (!(conversationId in get().sendErrors)) return;
      const { [conversationId]: _gone, ...sendErrors } = get().sendErrors;
      set({ sendErrors });
    },

    mergeMessage(conversationId, message) {
      const thread = get().threadStates[conversationId];
      if (!thread) return false;
      const self = get().selfUserId;
      const view = toMessageView(message, chatOf(conversationId), self);
      // A client id names only the signed-in user's own entries: nobody else can replace them.
      const ownClientId = view.isMine ? message.clientId : null;
      const matches = (entry: MessageView) => entry.id === message.id || (ownClientId !== null && (entry.id === ownClientId || entry.clientId === ownClientId));
      let replaced = false;
      const messages: MessageView[] = [];
      for (const entry of thread.messages) {
        if (!matches(entry)) messages.push(entry);
        else if (!replaced) {
          messages.push(view);
          replaced = true;
        }
      }
      if (!replaced) messages.push(view);
      patchThread(conversationId, { messages: relabel(conversationId, messages, thread.readStates) });
      return true;
    },

    applyReadState(conversationId, userId, lastReadMessageId, lastReadAt) {
      const thread = get().threadStates[conversationId];
      if (!thread) return;
      const state: ReadState = { userId, lastReadMessageId, lastReadAt };
      const index = thread.readStates.findIndex((candidate) => candidate.userId === userId);
      const readStates = index >= 0 ? thread.readStates.map((candidate, i) => (i === index ? state : candidate)) : [...thread.readStates, state];
      patchThread(conversationId, { readStates, messages: relabel(conversationId, thread.messages, readStates) });
    },

    settleSend(conversationId, clientId, message) {
      const settled = message.clientId ? message : { ...message, clientId };
      lastBefore.delete(clientId);
      get().mergeMessage(conversationId, settled);
      get().bumpInbox(conversationId, settled);
      get().clearSendError(conversationId);
    },

    removeEntry(conversationId, entryId) {
      const thread = get().threadStates[conversationId];
      if (!thread) return;
      const messages = thread.messages.filter((view) => view.id !== entryId);
      if (messages.length !== thread.messages.length) patchThread(conversationId, { messages: relabel(conversationId, messages, thread.readStates) });
    },
  };

  /** After a reconnect: the thread on screen catches up now, the other loaded ones when next opened. */
  const catchUpAfterOutage = () => {
    const viewing = get().viewingConversationId;
    for (const id of loadedThreads) {
      if (id === viewing) void catchUp(id);
      else staleThreads.add(id);
    }
  };

  return { part, markNewestRead, catchUpAfterOutage };
}

import { create } from 'zustand';
import { createGeneration } from '../core/lib/generation.ts';
import { createLatest } from '../core/lib/latest.ts';
import { errorText, keepIfSame } from '../core/lib/store-data.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import {
  EMPTY_THREAD,
  makeClientId,
  parseTime,
  placeholderChat,
  sortInbox,
  summaryOf,
  toChat,
  toMessageView,
  withReceipts,
  type Attachment,
  type Chat,
  type Conversation,
  type Message,
  type MessageView,
  type ReadState,
  type ThreadState,
  type TypingEntry,
} from './conversation-model.ts';
import * as api from './message-api.ts';
import { announceMessage, resetAnnouncements } from './message-notifications.ts';
import { realtimeClient, type RealtimeEvent } from './realtime-client.ts';

export type { Chat, Conversation, ThreadState, TypingEntry } from './conversation-model.ts';

/** The longest text the service stores in one message. */
export const MAX_MESSAGE_LENGTH = 4000;
export const TYPING_TTL_MS = 5000;
export const SEND_FAILED_TEXT = 'Couldnt send message';

export interface MessageState {
  selfUserId: string | null;
  chats: Chat[];
  inboxRows: Conversation[];
  isLoadingInbox: boolean;
  inboxError: string | null;
  threadStates: Record<string, ThreadState>;
  typingByConversation: Record<string, Record<string, TypingEntry>>;
  outboundTyping: Record<string, boolean>;
  started: boolean;
  handlerId: string | null;
  /** The conversation on screen, if any (read marks follow what the user is looking at). */
  viewingConversationId: string | null;
  /** A failed text send's notice per conversation, shown under the composer until its next change or a send succeeds. */
  sendErrors: Record<string, string>;

  /** Records the signed-in user's id. */
  configure: (userId: string) => void;
  /** With a configured user: switches the realtime channel on and, the first time, loads the inbox. */
  start: () => void;
  /** Switches the realtime channel off and returns everything to the initial state. */
  reset: () => void;

  refreshInbox: () => Promise<void>;
  /** Rebuilds the relative times of the inbox rows. */
  refreshTimes: () => void;
  removeChat: (conversationId: string) => void;
  loadThread: (chat: Chat) => Promise<void>;
  loadOlderMessages: (chat: Chat) => Promise<void>;
  sendText: (chat: Chat, text: string) => Promise<void>;
  sendTrackShare: (chat: Chat, appleSourceId: string, title: string, artistName: string | null, artworkUrl: string | null) => Promise<void>;
  sendAlbumShare: (chat: Chat, appleSourceId: string, title: string, artistName: string | null, artworkUrl: string | null) => Promise<void>;
  sendArtistShare: (chat: Chat, appleSourceId: string, name: string, imageUrl: string | null) => Promise<void>;
  sendProfileShare: (chat: Chat, userId: string, username: string, displayName: string | null, avatarUrl: string | null) => Promise<void>;
  setLocalTyping: (conversationId: string, isTyping: boolean) => void;
  stopLocalTyping: (conversationId: string) => void;
  typingLabel: (chat: Chat) => string | null;
  setViewing: (conversationId: string | null) => void;
  /** Marks the newest message of a loaded conversation read when its Chat shows unread. */
  markSeen: (conversationId: string) => void;
  clearSendError: (conversationId: string) => void;
  /** Sends a failed text again under its client id (the service keeps one message per client id). */
  retrySend: (conversationId: string, clientId: string) => Promise<void>;

  // Internal operations, also used by the realtime handler.
  mergeMessage: (conversationId: string, message: Message) => boolean;
  bumpInbox: (conversationId: string, message: Message) => void;
  applyOwnRead: (conversationId: string, userId: string, lastReadMessageId: string, lastReadAt: string) => void;
  applyReadState: (conversationId: string, userId: string, lastReadMessageId: string | null, lastReadAt: string | null) => void;
  setRemoteTyping: (conversationId: string, userId: string, username: string | null, isTyping: boolean) => void;
  clearRemoteTyping: (conversationId: string, userId: string) => void;
  settleSend: (conversationId: string, clientId: string, message: Message) => void;
  handleRealtimeEvent: (event: RealtimeEvent) => void;
}

type Operations = Exclude<keyof MessageState, keyof ReturnType<typeof initialMessageState>>;

export function initialMessageState() {
  return {
    selfUserId: null as string | null,
    chats: [] as Chat[],
    inboxRows: [] as Conversation[],
    isLoadingInbox: false,
    inboxError: null as string | null,
    threadStates: {} as Record<string, ThreadState>,
    typingByConversation: {} as Record<string, Record<string, TypingEntry>>,
    outboundTyping: {} as Record<string, boolean>,
    started: false,
    handlerId: null as string | null,
    viewingConversationId: null as string | null,
    sendErrors: {} as Record<string, string>,
  };
}

/** Loads remember `messageGeneration.current()` and drop their answer when a reset came between. */
export const messageGeneration = createGeneration();

// Kept beside the state: they never draw anything.
const typingTimers = new Map<string, ReturnType<typeof setTimeout>>();
/** Threads whose first page has arrived. */
const loadedThreads = new Set<string>();
/** Loaded threads that missed events during an outage: their newest page is fetched when next opened. */
const staleThreads = new Set<string>();
/** The newest inbox request wins; `removeChat` also outdates the ones in flight. */
const inboxLatest = createLatest<'inbox'>();
/** Refreshes triggered by events: one running, at most one more queued. */
const eventRefresh = { running: false, queued: false };

function newer(a: string | null | undefined, b: string | null | undefined): boolean {
  return (parseTime(a) ?? -Infinity) > (parseTime(b) ?? -Infinity);
}

function windowIsWatched(): boolean {
  if (typeof document === 'undefined') return false;
  return document.visibilityState === 'visible' && document.hasFocus();
}

/** Keeps what the answer lacks: a row's last message or own read position never moves backwards. */
function mergeInboxRow(answered: Conversation, local: Conversation | undefined): Conversation {
  if (!local) return answered;
  let row = answered;
  if (local.lastMessage && (!answered.lastMessage || newer(local.lastMessage.createdAt, answered.lastMessage.createdAt))) {
    row = { ...row, lastMessage: local.lastMessage, lastMessageAt: local.lastMessageAt };
  }
  if (newer(local.lastReadAt, answered.lastReadAt)) {
    row = { ...row, lastReadAt: local.lastReadAt, lastReadMessageId: local.lastReadMessageId };
  }
  return row;
}

export const useMessageStore = create<MessageState>()((set, get) => {
  const chatOf = (conversationId: string): Chat => get().chats.find((chat) => chat.id === conversationId) ?? placeholderChat(conversationId);
  const threadOf = (conversationId: string): ThreadState => get().threadStates[conversationId] ?? EMPTY_THREAD;

  const patchThread = (conversationId: string, patch: Partial<ThreadState>) => {
    set((state) => ({
      threadStates: { ...state.threadStates, [conversationId]: { ...(state.threadStates[conversationId] ?? EMPTY_THREAD), ...patch } },
    }));
  };

  /** Stores the rows in inbox order, rebuilds the Chats (keeping equal ones) and the receipts of loaded threads. */
  const setRows = (rows: Conversation[], extra: Partial<MessageState> = {}) => {
    const { selfUserId, chats: previous, threadStates } = get();
    const sorted = sortInbox(rows);
    const byId = new Map(previous.map((chat) => [chat.id, chat]));
    const now = Date.now();
    const chats = sorted.map((row) => {
      const chat = toChat(row, selfUserId, now);
      const old = byId.get(chat.id);
      return old ? keepIfSame(old, chat) : chat;
    });
    const chatById = new Map(chats.map((chat) => [chat.id, chat]));
    let threads = threadStates;
    for (const [id, thread] of Object.entries(threadStates)) {
      const messages = withReceipts(thread.messages, chatById.get(id) ?? placeholderChat(id), thread.readStates);
      if (messages !== thread.messages) {
        if (threads === threadStates) threads = { ...threadStates };
        threads[id] = { ...thread, messages };
      }
    }
    set({ inboxRows: sorted, chats, ...(threads !== threadStates ? { threadStates: threads } : {}), ...extra });
  };

  const relabel = (conversationId: string, messages: MessageView[], readStates: ReadState[]) =>
    withReceipts(messages, chatOf(conversationId), readStates);

  const removeEntry = (conversationId: string, entryId: string) => {
    const thread = get().threadStates[conversationId];
    if (!thread) return;
    const messages = thread.messages.filter((view) => view.id !== entryId);
    if (messages.length !== thread.messages.length) patchThread(conversationId, { messages: relabel(conversationId, messages, thread.readStates) });
  };

  /** A client id not yet used in this thread. */
  const freshClientId = (conversationId: string): string => {
    const used = new Set(threadOf(conversationId).messages.flatMap((view) => [view.id, view.clientId]));
    let id = makeClientId();
    while (used.has(id)) id = makeClientId();
    return id;
  };

  const appendOptimistic = (conversationId: string, view: MessageView) => {
    const thread = threadOf(conversationId);
    patchThread(conversationId, { messages: [...thread.messages, view] });
  };

  const optimisticView = (clientId: string, kind: string, text: string | null, attachment: Attachment | null): MessageView => ({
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
    readReceiptLabel: null,
    attachment,
  });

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

  /** An inbox refresh asked for by events: one running, one more queued at most. */
  const requestInboxRefresh = () => {
    if (eventRefresh.running) {
      eventRefresh.queued = true;
      return;
    }
    eventRefresh.running = true;
    void get()
      .refreshInbox()
      .finally(() => {
        eventRefresh.running = false;
        if (eventRefresh.queued) {
          eventRefresh.queued = false;
          requestInboxRefresh();
        }
      });
  };

  const onOpen = (reconnected: boolean) => {
    if (!reconnected) return;
    requestInboxRefresh();
    const viewing = get().viewingConversationId;
    for (const id of loadedThreads) {
      if (id === viewing) void catchUp(id);
      else staleThreads.add(id);
    }
  };

  const share = async (chat: Chat, kind: string, attachment: Attachment, send: (clientId: string) => Promise<Message>) => {
    const clientId = freshClientId(chat.id);
    appendOptimistic(chat.id, optimisticView(clientId, kind, null, { ...attachment, id: clientId }));
    const token = messageGeneration.current();
    try {
      const message = await send(clientId);
      if (messageGeneration.isCurrent(token)) get().settleSend(chat.id, clientId, message);
    } catch {
      if (messageGeneration.isCurrent(token)) removeEntry(chat.id, clientId);
    }
  };

  /**
   * Shows the text at once and sends it. When the send fails nothing the user wrote is lost: the entry
   * stays, marked failed (with "Retry"), and the inbox row gets back the last message it had before.
   */
  const sendTextAs = async (id: string, text: string, clientId: string) => {
    get().clearSendError(id);
    const view = optimisticView(clientId, 'text', text, null);
    appendOptimistic(id, view);
    const rowBefore = get().inboxRows.find((row) => row.id === id);
    get().bumpInbox(id, {
      id: clientId,
      conversationId: id,
      senderId: view.senderId,
      kind: 'text',
      createdAt: view.createdAt,
      textPlain: text,
      content: { text, trackId: null, albumId: null, artistId: null, userId: null, caption: null, gifUrl: null, width: null, height: null, provider: null },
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
      const rows = get().inboxRows;
      const row = rows.find((candidate) => candidate.id === id);
      if (row && rowBefore && row.lastMessage?.id === clientId) {
        setRows(rows.map((candidate) => (candidate === row ? { ...row, lastMessage: rowBefore.lastMessage, lastMessageAt: rowBefore.lastMessageAt } : candidate)));
      }
      set((state) => ({ sendErrors: { ...state.sendErrors, [id]: SEND_FAILED_TEXT } }));
    }
  };

  const pickedCard = (kind: Attachment['kind'], fields: Partial<Attachment>): Attachment => ({
    id: '',
    kind,
    title: '',
    subtitle: null,
    imageUrl: null,
    gifUrl: null,
    gifWidth: null,
    gifHeight: null,
    username: null,
    entityId: null,
    source: null,
    sourceId: null,
    ...fields,
  });

  const operations: Pick<MessageState, Operations> = {
    configure(userId) {
      set({ selfUserId: userId });
    },

    start() {
      const state = get();
      if (!state.selfUserId) return;
      realtimeClient.setAuthenticated(true);
      if (state.handlerId === null) {
        set({ handlerId: realtimeClient.addHandler((event) => get().handleRealtimeEvent(event)) });
        realtimeClient.setOpenListener(onOpen);
      }
      if (!state.started) {
        set({ started: true });
        void get().refreshInbox();
      }
    },

    reset() {
      realtimeClient.setAuthenticated(false);
      const { handlerId } = get();
      if (handlerId !== null) {
        realtimeClient.removeHandler(handlerId);
        realtimeClient.setOpenListener(null);
      }
      for (const timer of typingTimers.values()) clearTimeout(timer);
      typingTimers.clear();
      loadedThreads.clear();
      staleThreads.clear();
      inboxLatest.clear();
      eventRefresh.running = false;
      eventRefresh.queued = false;
      messageGeneration.bump();
      resetAnnouncements();
      set(initialMessageState());
    },

    async refreshInbox() {
      const hadChats = get().chats.length > 0;
      set(hadChats ? { inboxError: null } : { isLoadingInbox: true, inboxError: null });
      const token = messageGeneration.current();
      const ticket = inboxLatest.begin('inbox');
      try {
        const answered = await api.fetchInbox();
        if (!messageGeneration.isCurrent(token) || !inboxLatest.isLatest('inbox', ticket)) return;
        const local = new Map(get().inboxRows.map((row) => [row.id, row]));
        setRows(
          answered.map((row) => mergeInboxRow(row, local.get(row.id))),
          { isLoadingInbox: false },
        );
      } catch (error) {
        if (!messageGeneration.isCurrent(token) || !inboxLatest.isLatest('inbox', ticket)) return;
        if (get().chats.length > 0) set({ isLoadingInbox: false });
        else set({ isLoadingInbox: false, inboxError: errorText(error, 'Couldnt load messages') });
      }
    },

    refreshTimes() {
      setRows(get().inboxRows);
    },

    removeChat(conversationId) {
      inboxLatest.begin('inbox');
      loadedThreads.delete(conversationId);
      staleThreads.delete(conversationId);
      const { [conversationId]: _removed, ...threadStates } = get().threadStates;
      set({ threadStates });
      setRows(get().inboxRows.filter((row) => row.id !== conversationId), { isLoadingInbox: false });
    },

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

    async retrySend(conversationId, clientId) {
      const entry = threadOf(conversationId).messages.find((view) => view.id === clientId && view.failed === true);
      if (!entry?.text) return;
      removeEntry(conversationId, clientId);
      await sendTextAs(conversationId, entry.text, clientId);
    },

    sendTrackShare(chat, appleSourceId, title, artistName, artworkUrl) {
      const card = pickedCard('song', { title, subtitle: artistName, imageUrl: artworkUrl, source: 'apple_music', sourceId: appleSourceId });
      return share(chat, 'track_share', card, async (clientId) => api.shareTrack(chat.id, clientId, await api.resolveAppleTrack(appleSourceId)));
    },

    sendAlbumShare(chat, appleSourceId, title, artistName, artworkUrl) {
      const card = pickedCard('album', { title, subtitle: artistName, imageUrl: artworkUrl, source: 'apple_music', sourceId: appleSourceId });
      return share(chat, 'album_share', card, async (clientId) => api.shareAlbum(chat.id, clientId, await api.resolveAppleAlbum(appleSourceId)));
    },

    sendArtistShare(chat, appleSourceId, name, imageUrl) {
      const card = pickedCard('artist', { title: name, imageUrl, source: 'apple_music', sourceId: appleSourceId });
      return share(chat, 'artist_share', card, async (clientId) => api.shareArtist(chat.id, clientId, await api.resolveAppleArtist(appleSourceId)));
    },

    sendProfileShare(chat, userId, username, displayName, avatarUrl) {
      const card = pickedCard('profile', { title: displayName || username, subtitle: `@${username}`, imageUrl: avatarUrl, username, entityId: userId });
      return share(chat, 'profile_share', card, (clientId) => api.shareProfile(chat.id, clientId, userId));
    },

    setLocalTyping(conversationId, isTyping) {
      if (get().outboundTyping[conversationId] === isTyping) return;
      set((state) => ({ outboundTyping: { ...state.outboundTyping, [conversationId]: isTyping } }));
      realtimeClient.sendTyping(conversationId, isTyping);
    },

    stopLocalTyping(conversationId) {
      get().setLocalTyping(conversationId, false);
    },

    typingLabel(chat) {
      const entries = get().typingByConversation[chat.id];
      if (!entries) return null;
      const now = Date.now();
      const names = Object.values(entries)
        .filter((entry) => entry.expiresAt > now)
        .map((entry) => (chat.kind === 'dm' ? chat.name : entry.username || chat.memberNames[0] || 'Someone'));
      if (names.length === 0) return null;
      if (names.length === 1) return `${names[0]} is typing...`;
      if (names.length === 2) return `${names[0]} and ${names[1]} are typing...`;
      return 'Several people are typing...';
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

    bumpInbox(conversationId, message) {
      const rows = get().inboxRows;
      const row = rows.find((candidate) => candidate.id === conversationId);
      if (!row) {
        requestInboxRefresh();
        return;
      }
      const last = row.lastMessage;
      const replacesLast = !last || last.id === message.id || (message.clientId !== null && last.id === message.clientId);
      if (!replacesLast && newer(last.createdAt, message.createdAt)) return;
      const next: Conversation = { ...row, lastMessageAt: message.createdAt, lastMessage: summaryOf(message) };
      setRows(rows.map((candidate) => (candidate === row ? next : candidate)));
    },

    applyOwnRead(conversationId, userId, lastReadMessageId, lastReadAt) {
      if (userId !== get().selfUserId) return;
      const rows = get().inboxRows;
      const row = rows.find((candidate) => candidate.id === conversationId);
      if (!row || newer(row.lastReadAt, lastReadAt)) return;
      setRows(rows.map((candidate) => (candidate === row ? { ...row, lastReadMessageId, lastReadAt } : candidate)));
    },

    applyReadState(conversationId, userId, lastReadMessageId, lastReadAt) {
      const thread = get().threadStates[conversationId];
      if (!thread) return;
      const state: ReadState = { userId, lastReadMessageId, lastReadAt };
      const index = thread.readStates.findIndex((candidate) => candidate.userId === userId);
      const readStates = index >= 0 ? thread.readStates.map((candidate, i) => (i === index ? state : candidate)) : [...thread.readStates, state];
      patchThread(conversationId, { readStates, messages: relabel(conversationId, thread.messages, readStates) });
    },

    setRemoteTyping(conversationId, userId, username, isTyping) {
      if (userId === get().selfUserId) return;
      if (!isTyping) {
        get().clearRemoteTyping(conversationId, userId);
        return;
      }
      const key = `${conversationId}:${userId}`;
      const timer = typingTimers.get(key);
      if (timer !== undefined) clearTimeout(timer);
      typingTimers.set(
        key,
        setTimeout(() => get().clearRemoteTyping(conversationId, userId), TYPING_TTL_MS),
      );
      set((state) => ({
        typingByConversation: {
          ...state.typingByConversation,
          // Spreading keeps a known typist in its first place; a new one goes last.
          [conversationId]: { ...state.typingByConversation[conversationId], [userId]: { userId, username, expiresAt: Date.now() + TYPING_TTL_MS } },
        },
      }));
    },

    clearRemoteTyping(conversationId, userId) {
      const key = `${conversationId}:${userId}`;
      const timer = typingTimers.get(key);
      if (timer !== undefined) clearTimeout(timer);
      typingTimers.delete(key);
      const entries = get().typingByConversation[conversationId];
      if (!entries || !(userId in entries)) return;
      const { [userId]: _gone, ...rest } = entries;
      const { [conversationId]: _all, ...others } = get().typingByConversation;
      set({ typingByConversation: Object.keys(rest).length > 0 ? { ...others, [conversationId]: rest } : others });
    },

    settleSend(conversationId, clientId, message) {
      const settled = message.clientId ? message : { ...message, clientId };
      get().mergeMessage(conversationId, settled);
      get().bumpInbox(conversationId, settled);
      get().clearSendError(conversationId);
    },

    handleRealtimeEvent(event) {
      const store = get();
      switch (event.type) {
        case 'message_created': {
          const { conversationId, message } = event;
          const mine = message.senderId === store.selfUserId;
          // A message landing in the conversation the user is looking at is read at once.
          const seen = !mine && store.viewingConversationId === conversationId && loadedThreads.has(conversationId) && windowIsWatched();
          store.clearRemoteTyping(conversationId, message.senderId);
          store.bumpInbox(conversationId, message);
          if (seen && store.selfUserId) store.applyOwnRead(conversationId, store.selfUserId, message.id, message.createdAt);
          const merged = store.mergeMessage(conversationId, message);
          if (merged && !mine) {
            realtimeClient.sendDelivered(conversationId, message.id);
            if (seen) void markNewestRead(conversationId, false);
          }
          if (!merged && !mine) requestInboxRefresh();
          announceMessage(message, { chat: chatOf(conversationId), selfUserId: store.selfUserId, openConversationId: store.viewingConversationId });
          return;
        }
        case 'message_unsent': {
          const { conversationId, messageId } = event;
          if (conversationId && messageId) removeEntry(conversationId, messageId);
          requestInboxRefresh();
          return;
        }
        case 'conversation.read':
          store.applyOwnRead(event.conversationId, event.userId, event.lastReadMessageId, event.lastReadAt);
          store.applyReadState(event.conversationId, event.userId, event.lastReadMessageId, event.lastReadAt);
          return;
        case 'typing':
          store.setRemoteTyping(event.conversationId, event.userId, event.username, event.isTyping);
          return;
        case 'message.delivered':
          return;
      }
    },
  };

  return { ...initialMessageState(), ...operations };
});

registerAccountStore('message', {
  reset: () => useMessageStore.getState().reset(),
  signedIn: (userId) => {
    const store = useMessageStore.getState();
    store.configure(userId);
    store.start();
  },
});

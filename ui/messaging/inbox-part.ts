/**
 * The inbox: one row per conversation in activity order, the Chats drawn from them, and the rules
 * that keep a row's last message and own read position from moving backwards.
 */
import { createLatest } from '../core/lib/latest.ts';
import { errorText, keepIfSame } from '../core/lib/store-data.ts';
import { parseTime, placeholderChat, sortInbox, summaryOf, toChat, withReceipts, type Chat, type Conversation, type Message, type MessageSummary, type ThreadState } from './conversation-model.ts';
import * as api from './message-api.ts';
import { messageGeneration } from './message-generation.ts';
import type { MessageGet, MessageSet } from './message-store.ts';
import { forgetThread } from './thread-part.ts';

/** What a row showed as its last message before a send put its own entry there. */
export interface LastMessage {
  lastMessage: MessageSummary | null;
  lastMessageAt: string | null;
}

export interface InboxPart {
  chats: Chat[];
  inboxRows: Conversation[];
  isLoadingInbox: boolean;
  inboxError: string | null;

  refreshInbox: () => Promise<void>;
  /** Rebuilds the relative times of the inbox rows. */
  refreshTimes: () => void;
  removeChat: (conversationId: string) => void;
  bumpInbox: (conversationId: string, message: Message) => void;
  applyOwnRead: (conversationId: string, userId: string, lastReadMessageId: string, lastReadAt: string) => void;
  /** When the row still shows the entry `unsentId` (a send that did not go), it shows `before` again. */
  putBackLastMessage: (conversationId: string, unsentId: string, before: LastMessage) => void;
  /** An inbox refresh asked for by events: one running, one more queued at most. */
  requestInboxRefresh: () => void;
}

export function initialInboxState() {
  return {
    chats: [] as Chat[],
    inboxRows: [] as Conversation[],
    isLoadingInbox: false,
    inboxError: null as string | null,
  };
}

/** The newest inbox request wins; `removeChat` also outdates the ones in flight. */
const inboxLatest = createLatest<'inbox'>();
/** Refreshes triggered by events: one running, at most one more queued. */
const eventRefresh = { running: false, queued: false };

export function resetInboxRequests(): void {
  inboxLatest.clear();
  eventRefresh.running = false;
  eventRefresh.queued = false;
}

export function newer(a: string | null | undefined, b: string | null | undefined): boolean {
  return (parseTime(a) ?? -Infinity) > (parseTime(b) ?? -Infinity);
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

export function createInboxPart(set: MessageSet, get: MessageGet): Omit<InboxPart, keyof ReturnType<typeof initialInboxState>> {
  /** Stores the rows in inbox order, rebuilds the Chats (keeping equal ones) and the receipts of loaded threads. */
  const setRows = (rows: Conversation[], extra: Partial<InboxPart> = {}) => {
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
    let threads: Record<string, ThreadState> = threadStates;
    for (const [id, thread] of Object.entries(threadStates)) {
      const messages = withReceipts(thread.messages, chatById.get(id) ?? placeholderChat(id), thread.readStates);
      if (messages !== thread.messages) {
        if (threads === threadStates) threads = { ...threadStates };
        threads[id] = { ...thread, messages };
      }
    }
    set({ inboxRows: sorted, chats, ...(threads !== threadStates ? { threadStates: threads } : {}), ...extra });
  };

  /** Replaces one row (found by id) through `change`; a change that returns null leaves it. */
  const patchRow = (conversationId: string, change: (row: Conversation) => Conversation | null): boolean => {
    const rows = get().inboxRows;
    const row = rows.find((candidate) => candidate.id === conversationId);
    if (!row) return false;
    const next = change(row);
    if (next) setRows(rows.map((candidate) => (candidate === row ? next : candidate)));
    return true;
  };

  return {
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
      forgetThread(conversationId);
      const { [conversationId]: _removed, ...threadStates } = get().threadStates;
      set({ threadStates });
      setRows(get().inboxRows.filter((row) => row.id !== conversationId), { isLoadingInbox: false });
    },

    bumpInbox(conversationId, message) {
      const known = patchRow(conversationId, (row) => {
        const last = row.lastMessage;
        const replacesLast = !last || last.id === message.id || (message.clientId !== null && last.id === message.clientId);
        if (!replacesLast && newer(last.createdAt, message.createdAt)) return null;
        return { ...row, lastMessageAt: message.createdAt, lastMessage: summaryOf(message) };
      });
      if (!known) get().requestInboxRefresh();
    },

    applyOwnRead(conversationId, userId, lastReadMessageId, lastReadAt) {
      if (userId !== get().selfUserId) return;
      patchRow(conversationId, (row) => (newer(row.lastReadAt, lastReadAt) ? null : { ...row, lastReadMessageId, lastReadAt }));
    },

    putBackLastMessage(conversationId, unsentId, before) {
      patchRow(conversationId, (row) => (row.lastMessage?.id === unsentId ? { ...row, ...before } : null));
    },

    requestInboxRefresh() {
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
            get().requestInboxRefresh();
          }
        });
    },
  };
}

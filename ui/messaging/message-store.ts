/**
 * The one store of chats (`useMessageStore`), put together from three parts that each keep their
 * own rules: the inbox (`inbox-part.ts`), the threads with sending (`thread-part.ts`) and who is
 * typing (`typing-part.ts`). This file holds the lifecycle (configure, start, reset) and the
 * handler of realtime events, which touches all three.
 */
import { create, type StoreApi } from 'zustand';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { placeholderChat } from './conversation-model.ts';
import { createInboxPart, initialInboxState, resetInboxRequests, type InboxPart } from './inbox-part.ts';
import { messageGeneration } from './message-generation.ts';
import { announceMessage, resetAnnouncements } from './message-notifications.ts';
import { realtimeClient, type RealtimeEvent } from './realtime-client.ts';
import { createThreadPart, initialThreadState, isThreadLoaded, resetThreads, type ThreadPart } from './thread-part.ts';
import { createTypingPart, initialTypingState, resetTypingTimers, type TypingPart } from './typing-part.ts';

export type { Chat, Conversation, ThreadState, TypingEntry } from './conversation-model.ts';
export { MAX_MESSAGE_LENGTH, SEND_FAILED_TEXT, type ShareCard } from './thread-part.ts';
export { TYPING_TTL_MS } from './typing-part.ts';
export { messageGeneration };

export interface MessageState extends InboxPart, ThreadPart, TypingPart {
  selfUserId: string | null;
  started: boolean;
  handlerId: string | null;

  /** Records the signed-in user's id. */
  configure: (userId: string) => void;
  /** With a configured user: switches the realtime channel on and, the first time, loads the inbox. */
  start: () => void;
  /** Switches the realtime channel off and returns everything to the initial state. */
  reset: () => void;
  handleRealtimeEvent: (event: RealtimeEvent) => void;
}

export type MessageSet = StoreApi<MessageState>['setState'];
export type MessageGet = () => MessageState;

export function initialMessageState() {
  return {
    selfUserId: null as string | null,
    started: false,
    handlerId: null as string | null,
    ...initialInboxState(),
    ...initialThreadState(),
    ...initialTypingState(),
  };
}

function windowIsWatched(): boolean {
  if (typeof document === 'undefined') return false;
  return document.visibilityState === 'visible' && document.hasFocus();
}

export const useMessageStore = create<MessageState>()((set, get) => {
  const threads = createThreadPart(set, get);

  const onOpen = (reconnected: boolean) => {
    if (!reconnected) return;
    get().requestInboxRefresh();
    threads.catchUpAfterOutage();
  };

  return {
    ...initialMessageState(),
    ...createInboxPart(set, get),
    ...threads.part,
    ...createTypingPart(set, get),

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
      resetTypingTimers();
      resetThreads();
      resetInboxRequests();
      messageGeneration.bump();
      resetAnnouncements();
      set(initialMessageState());
    },

    handleRealtimeEvent(event) {
      const store = get();
      switch (event.type) {
        case 'message_created': {
          const { conversationId, message } = event;
          const mine = message.senderId === store.selfUserId;
          // A message landing in the conversation the user is looking at is read at once.
          const seen = !mine && store.viewingConversationId === conversationId && isThreadLoaded(conversationId) && windowIsWatched();
          store.clearRemoteTyping(conversationId, message.senderId);
          store.bumpInbox(conversationId, message);
          if (seen && store.selfUserId) store.applyOwnRead(conversationId, store.selfUserId, message.id, message.createdAt);
          const merged = store.mergeMessage(conversationId, message);
          if (merged && !mine) {
            realtimeClient.sendDelivered(conversationId, message.id);
            if (seen) void threads.markNewestRead(conversationId, false);
          }
          if (!merged && !mine) store.requestInboxRefresh();
          const chat = get().chats.find((candidate) => candidate.id === conversationId) ?? placeholderChat(conversationId);
          announceMessage(message, { chat, selfUserId: store.selfUserId, openConversationId: store.viewingConversationId });
          return;
        }
        case 'message_unsent': {
          const { conversationId, messageId } = event;
          if (conversationId && messageId) store.removeEntry(conversationId, messageId);
          store.requestInboxRefresh();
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
});

registerAccountStore('message', {
  reset: () => useMessageStore.getState().reset(),
  signedIn: (userId) => {
    const store = useMessageStore.getState();
    store.configure(userId);
    store.start();
  },
});

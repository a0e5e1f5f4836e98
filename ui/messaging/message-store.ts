import { create } from 'zustand';
import { createGeneration } from '../core/lib/generation.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';

// Records and display models of the conversation model; typed loosely until that model lands.
export type Chat = Record<string, unknown>;
export type Conversation = Record<string, unknown>;
export type ThreadState = Record<string, unknown>;
export interface TypingEntry {
  userId: string;
  username: string | null;
  expiresAt: number;
}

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

  /** Records the signed-in user's id. */
  configure: (userId: string) => void;
  /** With a configured user: switches the realtime channel on and, the first time, loads the inbox. */
  start: () => void;
  /** Switches the realtime channel off and returns everything to the initial state. */
  reset: () => void;
}

export function initialMessageState(): Omit<MessageState, 'configure' | 'start' | 'reset'> {
  return {
    selfUserId: null,
    chats: [],
    inboxRows: [],
    isLoadingInbox: false,
    inboxError: null,
    threadStates: {},
    typingByConversation: {},
    outboundTyping: {},
    started: false,
    handlerId: null,
  };
}

/** Loads remember `messageGeneration.current()` and drop their answer when a reset came between. */
export const messageGeneration = createGeneration();

export const useMessageStore = create<MessageState>()((set, get) => ({
  ...initialMessageState(),

  configure(userId) {
    set({ selfUserId: userId });
  },

  start() {
    if (!get().selfUserId) return;
    // The realtime client and the inbox load hook in here; only the first start loads the inbox.
    if (!get().started) set({ started: true });
  },

  reset() {
    messageGeneration.bump();
    set(initialMessageState());
  },
}));

registerAccountStore('message', {
  reset: () => useMessageStore.getState().reset(),
  signedIn: (userId) => {
    const store = useMessageStore.getState();
    store.configure(userId);
    store.start();
  },
});

/**
 * Who is typing: the marks of other people per conversation (each dropped 5 s after its last
 * event) and the user's own mark as last sent to them.
 */
import type { Chat, TypingEntry } from './conversation-model.ts';
import type { MessageGet, MessageSet } from './message-store.ts';
import { realtimeClient } from './realtime-client.ts';

export const TYPING_TTL_MS = 5000;

export interface TypingPart {
  typingByConversation: Record<string, Record<string, TypingEntry>>;
  /** The last typing state sent per conversation. */
  outboundTyping: Record<string, boolean>;

  setLocalTyping: (conversationId: string, isTyping: boolean) => void;
  stopLocalTyping: (conversationId: string) => void;
  typingLabel: (chat: Chat) => string | null;
  setRemoteTyping: (conversationId: string, userId: string, username: string | null, isTyping: boolean) => void;
  clearRemoteTyping: (conversationId: string, userId: string) => void;
}

export function initialTypingState() {
  return {
    typingByConversation: {} as Record<string, Record<string, TypingEntry>>,
    outboundTyping: {} as Record<string, boolean>,
  };
}

/** One timer per remote typist, keyed "<conversation id>:<user id>"; kept beside the state, they draw nothing. */
const typingTimers = new Map<string, ReturnType<typeof setTimeout>>();

/** Cancels every typing timer (the state itself is reset with the store's). */
export function resetTypingTimers(): void {
  for (const timer of typingTimers.values()) clearTimeout(timer);
  typingTimers.clear();
}

export function createTypingPart(set: MessageSet, get: MessageGet): Omit<TypingPart, keyof ReturnType<typeof initialTypingState>> {
  return {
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
  };
}

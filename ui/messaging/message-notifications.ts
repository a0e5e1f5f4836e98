/**
 * Message notifications of the desktop app. The page decides: a new message from someone else, in
 * a chat that is not open, while the window is not focused, in a chat that is not muted and from
 * nobody the user blocked, at most once per chat every 10 seconds, and only while the setting is
 * on. The host only shows the notice; a click on it opens the chat.
 */
import { desktopNotificationsAvailable, showDesktopNotice, type DesktopNotice } from '../core/bridge/desktop.ts';
import { paths } from '../core/meta/paths.ts';
import { createPersistedStore } from '../core/stores/persist.ts';
import { useUiPrefs } from '../core/stores/ui-prefs.ts';
import { previewText, shownName, type Chat, type Message } from './conversation-model.ts';

export const NOTIFY_INTERVAL_MS = 10_000;
export const PREVIEW_MAX_LENGTH = 100;
export const MUTED_CHATS_KEY = 'velto-muted-chats';

/** Everything the rules look at for one incoming message. */
export interface NotifyCase {
  senderId: string;
  selfUserId: string | null;
  /** The setting in Settings, and whether a host that shows notices is there. */
  enabled: boolean;
  available: boolean;
  chatOpen: boolean;
  windowFocused: boolean;
  muted: boolean;
  senderBlocked: boolean;
  /** When this chat's last notice showed (ms), if one did. */
  lastShownAt: number | undefined;
  now: number;
}

export type NotifyVerdict = 'show' | 'unavailable' | 'off' | 'own' | 'open' | 'focused' | 'muted' | 'blocked' | 'recent';

/** Whether a notice shows for a message, and if not, the first reason why not. */
export function notifyVerdict(c: NotifyCase): NotifyVerdict {
  if (!c.available) return 'unavailable';
  if (!c.enabled) return 'off';
  if (!c.selfUserId || c.senderId === c.selfUserId) return 'own';
  if (c.chatOpen) return 'open';
  if (c.windowFocused) return 'focused';
  if (c.muted) return 'muted';
  if (c.senderBlocked) return 'blocked';
  if (c.lastShownAt !== undefined && c.now - c.lastShownAt < NOTIFY_INTERVAL_MS) return 'recent';
  return 'show';
}

/** The notice for a message: the sender's name (and the group's), a short preview, the chat's page. */
export function noticeFor(chat: Chat, message: Message): DesktopNotice {
  const member = chat.members.find((user) => user.id === message.senderId);
  const sender = message.sender ? shownName(message.sender) : member ? shownName(member) : chat.kind === 'dm' ? chat.name : 'Someone';
  const preview = previewText(message).replace(/\s+/g, ' ');
  return {
    tag: chat.id,
    title: chat.kind === 'group' ? `${sender} — ${chat.name}` : sender,
    body: preview.length > PREVIEW_MAX_LENGTH ? `${preview.slice(0, PREVIEW_MAX_LENGTH - 1)}…` : preview,
    path: paths.conversation(chat.id),
  };
}

// ---------------------------------------------------------------------------------------------
// Muted chats (kept on this computer) and the people the user blocked (as the profiles tell it)

interface MutedChatsState {
  mutedChatIds: string[];
  setChatMuted: (conversationId: string, muted: boolean) => void;
}

export const useMutedChats = createPersistedStore<MutedChatsState, 'mutedChatIds'>(
  {
    key: MUTED_CHATS_KEY,
    fields: ['mutedChatIds'],
    accept: ({ mutedChatIds }) =>
      Array.isArray(mutedChatIds) ? { mutedChatIds: mutedChatIds.filter((id): id is string => typeof id === 'string') } : {},
  },
  (set, get) => ({
    mutedChatIds: [],
    setChatMuted(conversationId, muted) {
      const others = get().mutedChatIds.filter((id) => id !== conversationId);
      set({ mutedChatIds: muted ? [...others, conversationId] : others });
    },
  }),
);

const blockedUsers = new Set<string>();

/** The profiles report whom the user blocked or unblocked; their messages are never announced. */
export function setUserBlocked(userId: string, blocked: boolean): void {
  if (blocked) blockedUsers.add(userId);
  else blockedUsers.delete(userId);
}

// ---------------------------------------------------------------------------------------------
// The announcer, called by the message store for each message the realtime channel brings

const lastShown = new Map<string, number>();

function windowFocused(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'visible' && document.hasFocus();
}

export interface AnnounceContext {
  chat: Chat;
  selfUserId: string | null;
  openConversationId: string | null;
}

/** Shows a notice for a new message when the rules allow; returns the verdict. */
export function announceMessage(message: Message, { chat, selfUserId, openConversationId }: AnnounceContext, now: number = Date.now()): NotifyVerdict {
  const verdict = notifyVerdict({
    senderId: message.senderId,
    selfUserId,
    enabled: useUiPrefs.getState().messageNotifications,
    available: desktopNotificationsAvailable(),
    chatOpen: openConversationId === chat.id,
    windowFocused: windowFocused(),
    muted: useMutedChats.getState().mutedChatIds.includes(chat.id),
    senderBlocked: blockedUsers.has(message.senderId),
    lastShownAt: lastShown.get(chat.id),
    now,
  });
  if (verdict === 'show') {
    lastShown.set(chat.id, now);
    void showDesktopNotice(noticeFor(chat, message));
  }
  return verdict;
}

/** Forgets when notices showed and whom the user blocked (sign-out, tests). */
export function resetAnnouncements(): void {
  lastShown.clear();
  blockedUsers.clear();
}

import { useMessageStore } from './message-store.ts';

/** The number of chats with an unread last message. */
export function useUnreadChatCount(): number {
  return useMessageStore((state) => state.chats.reduce((count, chat) => count + (chat.unreadCount > 0 ? 1 : 0), 0));
}

/** The navigation badge for that number: "9+" above nine, none for zero. */
export function unreadBadge(count: number): { text: string; description: string } | null {
  if (count <= 0) return null;
  return { text: count > 9 ? '9+' : String(count), description: count === 1 ? '1 unread chat' : `${count} unread chats` };
}

// Messaging's public pieces: the page, the store and the calls other features use.
export { MessagesPage, type MessagesPageProps } from './messages-page.tsx';
export { ShareSheet } from './share-sheet.tsx';
export { messageGeneration, useMessageStore, type Chat, type Conversation, type MessageState, type ThreadState, type TypingEntry } from './message-store.ts';
export { ensureDm, fetchFriends, createGroup, lookupUser, addGroupMember, leaveGroup } from './message-api.ts';
export type { UserSummary } from './conversation-model.ts';
export { unreadBadge, useUnreadChatCount } from './unread-badge.ts';
export { setUserBlocked, useMutedChats } from './message-notifications.ts';

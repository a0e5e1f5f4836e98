// The public face of messaging: the page, the store and its operations for other features.
export { MessagesPage, type MessagesPageProps } from './messages-page.tsx';
export { useMessageStore, type MessageState } from './message-store.ts';
export { ensureDm, fetchFriends, createGroup, lookupUser, addGroupMember, leaveGroup, searchApple } from './message-api.ts';
export type { Chat, UserSummary } from './conversation-model.ts';

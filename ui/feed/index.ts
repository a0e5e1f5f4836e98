// The feed's public pieces.
export { feedGeneration, useFeedStore, type FeedItem, type FeedState } from './feed-store.ts';

// The feed's public face: the post model and cache, the post cell and comments, and the screens.
export {
  compactCount,
  commentsSubtitle,
  coverImageUrl,
  feedItemOf,
  isMusicPost,
  isPmoPost,
  momentVideoUrl,
  normaliseFeedItems,
  normalisePost,
  normaliseViewer,
  previewAudio,
  profileHref,
  railThumbnailUrl,
  trackArtist,
  trackLink,
  trackReference,
  trackTitle,
  videoUrl,
  type FeedItem,
  type PostRecord,
  type PostSong,
  type PostViewer,
} from './post-model.ts';
export { postCache, POST_CACHE_MAX_ENTRIES, POST_CACHE_TTL_MS } from './post-cache.ts';
export { loadPost } from './post-calls.ts';
export { bumpCommentCount, receivePosts, togglePost, usePostItem, withPostState, type PostState, type PostToggleKind } from './post-state.ts';
export { feedGeneration, useFeedStore, type FeedState } from './feed-store.ts';
export { PostCell, type PostCellProps } from './post-cell.tsx';
export { PostCommentsPanel, type PostCommentsPanelProps } from './post-comments-panel.tsx';
export { HomeFeedPage } from './home-feed-page.tsx';
export { PostPage, PostScreen, PostModalScreen, postMeta, type PostPageMode } from './post-page.tsx';
export { PostOptionsSheet, PeopleSheet, CreateNoticeSheet } from './post-sheets.tsx';
export { CommentRow, TrackCommentsPreview, TrackCommentsScreen, TrackCommentsSection, type TrackCommentsPreviewProps } from './track-comments.tsx';

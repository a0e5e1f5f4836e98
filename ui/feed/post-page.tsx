import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useLocation, useParams } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { keepTabInside, useModalFocus } from '../core/kit/focus.ts';
import { errorText } from '../core/lib/store-data.ts';
import { postLink } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { useSession } from '../core/session/session.tsx';
import { useGoBack } from '../core/shell/use-go-back.ts';
import { usePlayerState } from '../player/index.ts';
import { postCache } from './post-cache.ts';
import { PostCell } from './post-cell.tsx';
import { PostCommentsPanel } from './post-comments-panel.tsx';
import { captionOf, commentsSubtitle, coverImageUrl, previewAudio, trackTitle, type FeedItem, type PostRecord } from './post-model.ts';
import { bumpCommentCount, togglePost } from './post-state.ts';
import { usePostPreview } from './preview-player.ts';
import styles from './post-page.module.css';

export type PostPageMode = 'page' | 'modal';

/** The page's title, description, image and address for sharing. */
export function postMeta(post: PostRecord | null) {
  const title = post ? trackTitle(post) : null;
  const username = post?.owner?.username ?? null;
  const caption = post ? captionOf(post) : null;
  let description = 'Post on Velto Music';
  if (caption) description = caption;
  else if (title && username) description = `${title} — shared by @${username}`;
  else if (username) description = `Post by @${username} on Velto Music`;
  return {
    title: title ? `${title} · Velto Music` : username ? `Post by @${username} · Velto Music` : 'Post · Velto Music',
    description,
    image: post ? coverImageUrl(post) : null,
    url: post ? postLink(post.id) : null,
    type: 'article',
  };
}

interface Shown {
  postId: string;
  item: FeedItem | null;
  loading: boolean;
  error: string | null;
}

function fromCache(postId: string): Shown {
  const cached = postId ? postCache.get(postId) : null;
  return { postId, item: cached, loading: !cached, error: null };
}

const inert = () => {};

/** One post beside its comments: the cached copy at once, then the fresh one. */
export function PostPage({ postId, mode, onClose }: { postId: string; mode: PostPageMode; onClose?: () => void }) {
  const viewerId = useSession().user?.id ?? null;
  const musicPlaying = usePlayerState((s) => s.isPlaying);
  const [shown, setShown] = useState<Shown>(() => fromCache(postId));
  const current = shown.postId === postId ? shown : fromCache(postId);
  const { item } = current;

  useEffect(() => {
    let live = true;
    setShown(fromCache(postId));
    postCache
      .load(postId)
      .then((loaded) => {
        if (live) setShown({ postId, item: loaded, loading: false, error: null });
      })
      .catch((failure: unknown) => {
        if (!live) return;
        if (postCache.get(postId)) setShown((s) => ({ ...s, postId, loading: false }));
        else setShown({ postId, item: null, loading: false, error: errorText(failure, 'Couldnt load post') });
      });
    return () => {
      live = false;
    };
  }, [postId]);

  const previewUrl = item && !musicPlaying ? (previewAudio(item.post)?.url ?? null) : null;
  const preview = usePostPreview(item ? postId : null, previewUrl, musicPlaying, false);

  const onLike = useCallback((target: FeedItem) => void togglePost(target.post.id, 'like'), []);
  const onRepost = useCallback((target: FeedItem) => void togglePost(target.post.id, 'repost'), []);
  const onPreviewToggle = useCallback(() => preview.toggle(), [preview]);
  const onCommentCreated = () => bumpCommentCount(postId);

  return (
    <div className={styles.stage} data-mode={mode}>
      <PageMeta {...postMeta(item?.post ?? null)} />
      <div className={styles.media}>
        {mode === 'modal' && onClose ? (
          <button type="button" className={styles.close} aria-label="Close" onClick={onClose}>
            <Icon name="x" size={20} />
          </button>
        ) : null}
        {item ? (
          <div className={styles.frame}>
            <PostCell
              item={item}
              isActive
              musicPlaying={musicPlaying}
              viewerId={viewerId}
              preview={preview.store}
              onPreviewToggle={onPreviewToggle}
              onLike={onLike}
              onRepost={onRepost}
              onComment={inert}
            />
          </div>
        ) : current.loading ? (
          <p className={styles.note}>Loading post…</p>
        ) : (
          <p className={styles.note} role="alert">
            {current.error}
          </p>
        )}
      </div>
      <div className={styles.rail}>
        {item ? (
          <PostCommentsPanel key={item.post.id} postId={item.post.id} subtitle={commentsSubtitle(item.post)} onCommentCreated={onCommentCreated} />
        ) : (
          <p className={styles.railWord}>Comments</p>
        )}
      </div>
    </div>
  );
}

/** "/p/:postId" inside the shell. */
export function PostScreen() {
  const { postId = '' } = useParams();
  return (
    <div className={styles.page}>
      <PostPage postId={postId} mode="page" />
    </div>
  );
}

/** The post id of a modal: the route's, else the segment after "/p/" of the current path. */
export function modalPostId(routeId: string | undefined, pathname: string): string | null {
  if (routeId) return routeId;
  const match = /^\/p\/([^/]+)/.exec(pathname);
  if (!match?.[1]) return null;
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}

/** A post over the screen it was opened from; a press on the backdrop itself closes it. */
export function PostModalScreen() {
  const params = useParams();
  const location = useLocation();
  const postId = modalPostId(params.postId, location.pathname);
  const cardRef = useRef<HTMLDivElement>(null);
  // Back in history when there is somewhere to go back to, else home.
  const close = useGoBack(paths.home);

  // Focus goes back to the tile that opened the post when it closes.
  useModalFocus(cardRef);

  if (!postId) return null;
  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) close();
  };
  return (
    <div className={styles.backdrop} onMouseDown={onBackdrop} data-testid="post-backdrop">
      <div
        ref={cardRef}
        className={styles.card}
        role="dialog"
        aria-modal="true"
        aria-label="Post"
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && !event.defaultPrevented) {
            event.preventDefault();
            close();
          } else if (cardRef.current) keepTabInside(cardRef.current, event);
        }}
      >
        <PostPage postId={postId} mode="modal" onClose={close} />
      </div>
    </div>
  );
}

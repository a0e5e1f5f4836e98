import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Icon } from '../core/kit/icon.tsx';
import { matchesMedia } from '../core/kit/media.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { useSession } from '../core/session/session.tsx';
import { usePlayerState } from '../player/index.ts';
import { nearEnd, useFeedStore } from './feed-store.ts';
import { recordImpression } from './post-calls.ts';
import { PostCell, postLabel } from './post-cell.tsx';
import { PostCommentsPanel } from './post-comments-panel.tsx';
import { commentsSubtitle, previewAudio, type FeedItem } from './post-model.ts';
import { bumpCommentCount, togglePost } from './post-state.ts';
import { usePostPreview } from './preview-player.ts';
import { FeedSheets, type FeedSheetsState } from './post-sheets.tsx';
import styles from './home-feed-page.module.css';

/** How long a post must stay active before it counts as seen. */
export const IMPRESSION_DWELL_MS = 1500;
/** Shares of a slide at which its visibility is reported. */
export const VISIBILITY_THRESHOLDS = [0.5, 0.65, 0.8];
/**
 * Posts drawn on each side of the active one. The others are kept as empty space of their height,
 * so that a long visit keeps the same number of cells, videos and nodes as a short one.
 */
export const DRAWN_AROUND_ACTIVE = 2;

/** The first and last index of the posts drawn around the active one. */
export function drawnRange(activeIndex: number, length: number): [number, number] {
  if (length === 0) return [0, -1];
  const active = Math.max(0, Math.min(activeIndex, length - 1));
  return [Math.max(0, active - DRAWN_AROUND_ACTIVE), Math.min(length - 1, active + DRAWN_AROUND_ACTIVE)];
}

/** The index of the slide filling the scroller's view (every slide is one view high); null before layout. */
function indexInView(scroller: HTMLElement, length: number): number | null {
  const height = scroller.clientHeight;
  if (height <= 0 || length === 0) return null;
  return Math.max(0, Math.min(length - 1, Math.round(scroller.scrollTop / height)));
}

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

function scrollBehavior(): ScrollBehavior {
  return matchesMedia(REDUCED_MOTION) ? 'auto' : 'smooth';
}

function Logo({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className={styles.logo} aria-label="Refresh feed" onClick={onClick}>
      <img src="/brand/logo.png" alt="" width={32} height={32} />
    </button>
  );
}

/** The home feed: a full-height pager of posts, one per screen, with its comments rail. */
export function HomeFeedPage() {
  const items = useFeedStore((s) => s.items);
  const activeIndex = useFeedStore((s) => s.activeIndex);
  const isLoading = useFeedStore((s) => s.isLoading);
  const isRefreshing = useFeedStore((s) => s.isRefreshing);
  const isFetchingMore = useFeedStore((s) => s.isFetchingMore);
  const error = useFeedStore((s) => s.error);
  const loadedAt = useFeedStore((s) => s.loadedAt);
  const viewerId = useSession().user?.id ?? null;
  const musicPlaying = usePlayerState((s) => s.isPlaying);

  const [railOpen, setRailOpen] = useState(false);
  const [railCalls, setRailCalls] = useState(0);
  const [sheets, setSheets] = useState<FeedSheetsState>({ options: null, people: null, createOpen: false });
  const [visit, setVisit] = useState(0);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const counted = useRef(new Set<string>());
  // The control that opened the comments rail: focus goes back to it when the rail closes.
  const railOpener = useRef<HTMLElement | null>(null);
  const railRef = useRef<HTMLDivElement>(null);
  // A post far from the drawn ones to put in view once it is drawn (the posts not drawn have no
  // snap position, so a scroll aimed at one would snap back to the nearest drawn post).
  const jumpTarget = useRef<number | null>(null);

  const [drawnFirst, drawnLast] = drawnRange(activeIndex, items.length);
  const sheetOpen = sheets.options !== null || sheets.people !== null || sheets.createOpen;
  const active: FeedItem | null = items[activeIndex] ?? null;
  const activeId = active?.post.id ?? null;
  const previewUrl = active && !musicPlaying ? (previewAudio(active.post)?.url ?? null) : null;
  const preview = usePostPreview(activeId, previewUrl, musicPlaying, sheetOpen);

  // Entering: reuse a fresh feed and put the post that was active back in view at once.
  useLayoutEffect(() => {
    const { items: held, activeIndex: index } = useFeedStore.getState();
    const scroller = scrollerRef.current;
    if (held.length > 0 && scroller) scroller.scrollTop = index * scroller.clientHeight;
    void useFeedStore.getState().loadInitial();
  }, []);

  // The active post is the slide with the largest visible share of at least half. Observing anew
  // whenever the list changes also re-reports the slide in view after a background reload.
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || items.length === 0 || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        let best: { index: number; ratio: number } | null = null;
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < 0.5) continue;
          const index = Number((entry.target as HTMLElement).dataset.index);
          if (!Number.isInteger(index)) continue;
          if (!best || entry.intersectionRatio > best.ratio) best = { index, ratio: entry.intersectionRatio };
        }
        if (!best) return;
        const store = useFeedStore.getState();
        store.setActiveIndex(best.index);
        if (nearEnd(best.index, store.items.length)) void store.loadMore();
      },
      { root: scroller, threshold: VISIBILITY_THRESHOLDS },
    );
    scroller.querySelectorAll('[data-index]').forEach((slide) => observer.observe(slide));
    return () => observer.disconnect();
  }, [items, drawnFirst, drawnLast]);

  // A view that lands on a post not drawn (a jump to the end, a fast fling) makes the post in view
  // the active one; so does any change of the list (a background reload puts the active index back
  // to 0 while the view stays where it was).
  const syncToView = useCallback((always: boolean) => {
    const scroller = scrollerRef.current;
    const store = useFeedStore.getState();
    if (!scroller || store.items.length === 0) return;
    const index = indexInView(scroller, store.items.length);
    if (index === null) return;
    const [from, to] = drawnRange(store.activeIndex, store.items.length);
    if (always || index < from || index > to) store.setActiveIndex(index);
  }, []);
  useLayoutEffect(() => syncToView(true), [items, syncToView]);
  const hasPosts = items.length > 0;

  // A pager that changes height (the comments rail opening below it, a resized window) keeps the
  // active post in view: the old scroll position would show parts of two posts.
  useEffect(() => {
    const scroller = scrollerRef.current;
    if (!scroller || typeof ResizeObserver === 'undefined') return;
    let height = scroller.clientHeight;
    const observer = new ResizeObserver(() => {
      if (scroller.clientHeight === height) return;
      height = scroller.clientHeight;
      scroller.scrollTop = useFeedStore.getState().activeIndex * height;
    });
    observer.observe(scroller);
    return () => observer.disconnect();
  }, [hasPosts]);

  // One impression per post per visit, after it stayed active for the dwell time.
  useEffect(() => {
    if (!activeId || counted.current.has(activeId)) return;
    const timer = setTimeout(() => {
      counted.current.add(activeId);
      recordImpression(activeId).catch(() => {});
    }, IMPRESSION_DWELL_MS);
    return () => clearTimeout(timer);
  }, [activeId, visit]);

  const scrollToIndex = useCallback((index: number, behavior: ScrollBehavior = scrollBehavior()) => {
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const store = useFeedStore.getState();
    const [from, to] = drawnRange(store.activeIndex, store.items.length);
    if (index < from || index > to) {
      jumpTarget.current = index;
      store.setActiveIndex(index);
      return;
    }
    const top = index * scroller.clientHeight;
    if (typeof scroller.scrollTo === 'function') scroller.scrollTo({ top, behavior });
    else scroller.scrollTop = top;
  }, []);
  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    if (jumpTarget.current === null || !scroller) return;
    scroller.scrollTop = jumpTarget.current * scroller.clientHeight;
    jumpTarget.current = null;
  }, [activeIndex]);

  const refresh = useCallback(async () => {
    counted.current = new Set();
    setVisit((n) => n + 1);
    await useFeedStore.getState().refresh();
    requestAnimationFrame(() => {
      const scroller = scrollerRef.current;
      if (scroller && typeof scroller.scrollTo === 'function') scroller.scrollTo({ top: 0, behavior: 'auto' });
      else if (scroller) scroller.scrollTop = 0;
    });
  }, []);

  const onLike = useCallback((item: FeedItem) => void togglePost(item.post.id, 'like'), []);
  const onRepost = useCallback((item: FeedItem) => void togglePost(item.post.id, 'repost'), []);
  const onComment = useCallback(() => {
    railOpener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    setRailOpen(true);
    setRailCalls((n) => n + 1);
  }, []);
  // Each press of "Comments" takes focus to the comment field of the open rail.
  useLayoutEffect(() => {
    if (railCalls > 0) railRef.current?.querySelector<HTMLElement>('form input')?.focus({ preventScroll: true });
  }, [railCalls]);
  const closeRail = useCallback(() => {
    const rail = railRef.current;
    const focusWasInside = rail !== null && (rail.contains(document.activeElement) || document.activeElement === document.body);
    setRailOpen(false);
    if (focusWasInside && railOpener.current?.isConnected) railOpener.current.focus({ preventScroll: true });
    railOpener.current = null;
  }, []);
  const onLikeLongPress = useCallback((item: FeedItem) => setSheets((s) => ({ ...s, people: { postId: item.post.id, kind: 'likes' } })), []);
  const onRepostLongPress = useCallback((item: FeedItem) => setSheets((s) => ({ ...s, people: { postId: item.post.id, kind: 'reposts' } })), []);
  const onOptions = useCallback((item: FeedItem) => setSheets((s) => ({ ...s, options: item })), []);
  const openCreate = () => setSheets((s) => ({ ...s, createOpen: true }));
  const onPreviewToggle = useCallback(() => preview.toggle(), [preview]);

  const onFeedKey = (event: KeyboardEvent<HTMLDivElement>) => {
    // The comments rail lives inside its post: its keys (Home and End in the comment field) are its own.
    if (event.altKey || event.ctrlKey || event.metaKey || railRef.current?.contains(event.target as Node)) return;
    const last = items.length - 1;
    const target: Record<string, number> = {
      ArrowDown: activeIndex + 1,
      PageDown: activeIndex + 1,
      ArrowUp: activeIndex - 1,
      PageUp: activeIndex - 1,
      Home: 0,
      End: last,
    };
    const next = target[event.key];
    if (next === undefined) return;
    event.preventDefault();
    scrollToIndex(Math.max(0, Math.min(last, next)));
  };

  const onPageKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape' && railOpen && !event.defaultPrevented) {
      event.preventDefault();
      closeRail();
    }
  };

  const neverLoaded = loadedAt === null;
  let body: ReactNode;
  if (items.length === 0 && !error && (isLoading || isRefreshing || neverLoaded)) {
    body = <p className={styles.state}>Loading your feed…</p>;
  } else if (items.length === 0 && error) {
    body = (
      <div className={styles.state} role="alert">
        <h1 className={styles.stateTitle}>Couldnt load feed</h1>
        <p>{error}</p>
        <button type="button" className="btn btn-primary" onClick={() => void refresh()}>
          Try again
        </button>
      </div>
    );
  } else if (items.length === 0) {
    body = (
      <div className={styles.state}>
        <h1 className={styles.stateTitle}>Your feed is quiet</h1>
        <p>Follow people and engage with music — posts show up here.</p>
      </div>
    );
  }

  return (
    <div className={styles.page} data-rail={railOpen || undefined} onKeyDown={onPageKey}>
      <PageMeta title="Home · Velto Music" />
      <div className={styles.topBar}>
        <Logo onClick={() => void refresh()} />
        <button type="button" className={styles.topCreate} onClick={openCreate}>
          <Icon name="plus" size={18} />
          Create
        </button>
      </div>
      <button type="button" className={styles.create} aria-label="Create" onClick={openCreate} tabIndex={railOpen ? -1 : undefined}>
        <Icon name="plus" size={22} />
      </button>
      {body ?? (
        <div className={styles.stage}>
          <div
            ref={scrollerRef}
            className={styles.scroller}
            role="feed"
            aria-label="Home feed"
            aria-busy={isFetchingMore || isRefreshing}
            tabIndex={0}
            onKeyDown={onFeedKey}
            onScroll={() => syncToView(false)}
          >
            {drawnFirst > 0 ? <div className={styles.space} style={{ height: `${drawnFirst * 100}%` }} aria-hidden="true" /> : null}
            {items.slice(drawnFirst, drawnLast + 1).map((item, offset) => {
              const index = drawnFirst + offset;
              return (
                <article
                  key={item.post.id}
                  className={styles.slide}
                  data-index={index}
                  aria-posinset={index + 1}
                  aria-setsize={items.length}
                  aria-label={postLabel(item)}
                >
                  <div className={styles.frame}>
                    <PostCell
                      item={item}
                      isActive={index === activeIndex && !sheetOpen}
                      musicPlaying={musicPlaying}
                      viewerId={viewerId}
                      preview={index === activeIndex ? preview.store : null}
                      onPreviewToggle={onPreviewToggle}
                      onLike={onLike}
                      onRepost={onRepost}
                      onComment={onComment}
                      onLikeLongPress={onLikeLongPress}
                      onRepostLongPress={onRepostLongPress}
                      onOptions={onOptions}
                    />
                  </div>
                  {railOpen && index === activeIndex ? (
                    // Inside its post, right after it in the tab order; drawn beside (or below) the pager.
                    <div ref={railRef} className={styles.rail}>
                      <PostCommentsPanel
                        key={item.post.id}
                        postId={item.post.id}
                        subtitle={commentsSubtitle(item.post)}
                        onClose={closeRail}
                        onCommentCreated={() => bumpCommentCount(item.post.id)}
                      />
                    </div>
                  ) : null}
                </article>
              );
            })}
            {drawnLast < items.length - 1 ? <div className={styles.space} style={{ height: `${(items.length - 1 - drawnLast) * 100}%` }} aria-hidden="true" /> : null}
          </div>
          <div className={styles.arrows}>
            <button
              type="button"
              className={styles.arrow}
              aria-label="Previous post"
              disabled={activeIndex <= 0}
              onClick={() => scrollToIndex(activeIndex - 1)}
            >
              <Icon name="chevron-up" size={22} />
            </button>
            <button
              type="button"
              className={styles.arrow}
              aria-label="Next post"
              disabled={activeIndex >= items.length - 1}
              onClick={() => scrollToIndex(activeIndex + 1)}
            >
              <Icon name="chevron-down" size={22} />
            </button>
          </div>
        </div>
      )}
      <FeedSheets
        {...sheets}
        closeOptions={() => setSheets((s) => ({ ...s, options: null }))}
        closePeople={() => setSheets((s) => ({ ...s, people: null }))}
        closeCreate={() => setSheets((s) => ({ ...s, createOpen: false }))}
        onDeleted={(postId) => {
          useFeedStore.getState().removeItem(postId);
          setSheets((s) => ({ ...s, options: null }));
        }}
      />
    </div>
  );
}

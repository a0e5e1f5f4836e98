/**
 * The tabs under a profile's identity block: the posts and reposts grids and the music section.
 * Only the selected tab's content is mounted, so a return to a tab loads it again.
 */
import { memo, useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { Link, useLocation } from 'react-router';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon, type IconName } from '../core/kit/icon.tsx';
import { errorText } from '../core/lib/store-data.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { paths } from '../core/meta/paths.ts';
import { coverImageUrl, postCache, type FeedItem } from '../feed/index.ts';
import { safePictureUrl } from './profile-display.ts';
import {
  appendPage,
  isEmptyMusic,
  loadDiscography,
  loadGridPage,
  loadListenerMusic,
  ownerKey,
  showsDiscography,
  type GridKind,
  type ListenerMusic,
  type MusicRow,
  type SectionOwner,
} from './profile-sections.ts';
import styles from './profile-sections.module.css';

export type SectionTab = 'posts' | 'reposts' | 'music';

const TABS: ReadonlyArray<{ tab: SectionTab; label: string; icon: IconName }> = [
  { tab: 'posts', label: 'Posts', icon: 'grid-dots' },
  { tab: 'reposts', label: 'Reposts', icon: 'repeat' },
  { tab: 'music', label: 'Music', icon: 'music' },
];

export interface ProfileSectionsProps {
  owner: SectionOwner;
  profileType?: string | null;
}

/** The tab strip "Profile sections" and the selected tab's panel. */
export function ProfileSections({ owner, profileType }: ProfileSectionsProps) {
  const [selected, setSelected] = useState<SectionTab>('posts');
  const baseId = useId();
  const tabRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const key = ownerKey(owner);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft' && event.key !== 'Home' && event.key !== 'End') return;
    event.preventDefault();
    const current = TABS.findIndex((entry) => entry.tab === selected);
    let next = current;
    if (event.key === 'ArrowRight') next = (current + 1) % TABS.length;
    else if (event.key === 'ArrowLeft') next = (current - 1 + TABS.length) % TABS.length;
    else if (event.key === 'Home') next = 0;
    else next = TABS.length - 1;
    setSelected(TABS[next]!.tab);
    tabRefs.current[next]?.focus();
  };

  return (
    <section className={styles.sections}>
      <div className={styles.tabs} role="tablist" aria-label="Profile sections" onKeyDown={onKeyDown}>
        {TABS.map((entry, index) => (
          <button
            key={entry.tab}
            ref={(node) => {
              tabRefs.current[index] = node;
            }}
            type="button"
            role="tab"
            id={`${baseId}-${entry.tab}`}
            aria-selected={selected === entry.tab}
            aria-controls={`${baseId}-panel`}
            tabIndex={selected === entry.tab ? 0 : -1}
            className={styles.tab}
            onClick={() => setSelected(entry.tab)}
          >
            <Icon name={entry.icon} size={18} />
            <span>{entry.label}</span>
          </button>
        ))}
      </div>
      <div className={styles.panel} role="tabpanel" id={`${baseId}-panel`} aria-labelledby={`${baseId}-${selected}`}>
        {selected === 'music' ? (
          showsDiscography(profileType) ? (
            <DiscographySection key={key} owner={owner} />
          ) : (
            <ListenerSection key={key} owner={owner} />
          )
        ) : (
          <PostsGrid key={`${key}|${selected}`} owner={owner} kind={selected} />
        )}
      </div>
    </section>
  );
}

interface GridState {
  items: FeedItem[];
  cursor: string | null;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
}

const FIRST_GRID_STATE: GridState = { items: [], cursor: null, hasMore: true, loading: true, loadingMore: false, error: null };

/**
 * The grid of one owner and kind. Its parent keys it by both, so a new username, mode or kind
 * starts from an empty grid; answers arriving after it went are dropped.
 */
function PostsGrid({ owner, kind }: { owner: SectionOwner; kind: GridKind }) {
  const [state, setState] = useState<GridState>(FIRST_GRID_STATE);
  const alive = useRef(true);
  const loadingMore = useRef(false);
  const ownerRef = useRef(owner);

  useEffect(() => {
    alive.current = true;
    let current = true;
    loadGridPage(ownerRef.current, kind, null).then(
      (page) => {
        if (current) setState({ items: page.items, cursor: page.cursor, hasMore: page.hasMore, loading: false, loadingMore: false, error: null });
      },
      (error: unknown) => {
        if (current) setState({ ...FIRST_GRID_STATE, loading: false, error: errorText(error, 'Couldnt load posts') });
      },
    );
    return () => {
      current = false;
      alive.current = false;
    };
  }, [kind]);

  const loadMore = useCallback(async () => {
    const cursor = state.cursor;
    if (loadingMore.current || !cursor) return;
    loadingMore.current = true;
    setState((held) => ({ ...held, loadingMore: true }));
    try {
      const page = await loadGridPage(ownerRef.current, kind, cursor);
      if (alive.current) setState((held) => ({ ...held, items: appendPage(held.items, page.items), cursor: page.cursor, hasMore: page.hasMore }));
    } catch {
      // A later page that fails leaves the grid as it was; the button comes back.
    } finally {
      loadingMore.current = false;
      if (alive.current) setState((held) => ({ ...held, loadingMore: false }));
    }
  }, [kind, state.cursor]);

  if (state.loading) return <p className={styles.note}>Loading…</p>;
  if (state.error !== null) {
    return (
      <p className={styles.error} role="alert">
        {state.error}
      </p>
    );
  }
  if (state.items.length === 0) return <p className={styles.note}>{kind === 'posts' ? 'No posts yet.' : 'No reposts yet.'}</p>;
  return (
    <>
      <ul className={styles.grid} aria-label={kind === 'posts' ? 'Posts' : 'Reposts'}>
        {state.items.map((item) => (
          <GridCell key={item.post.id} item={item} />
        ))}
      </ul>
      {state.hasMore && state.cursor ? (
        <div className={styles.more}>
          <button type="button" className="btn btn-soft" disabled={state.loadingMore} onClick={() => void loadMore()}>
            {state.loadingMore ? 'Loading…' : 'Load more'}
          </button>
        </div>
      ) : null}
    </>
  );
}

/** The name of a cell: the caption, else "Post by @username". */
export function cellLabel(item: FeedItem): string {
  const caption = item.post.content.caption.trim();
  if (caption) return caption;
  return `Post by @${item.post.owner?.username || 'user'}`;
}

/** Pointing at or focusing a cell seeds the post cache and prefetches the post; a click opens it over the profile. */
const GridCell = memo(function GridCell({ item }: { item: FeedItem }) {
  const location = useLocation();
  const cover = safePictureUrl(coverImageUrl(item.post));
  const warm = () => {
    postCache.seed(item);
    postCache.prefetch(item.post.id);
  };
  return (
    <li className={styles.cell}>
      <Link
        className={styles.cellLink}
        to={paths.post(item.post.id)}
        state={{ backgroundLocation: location }}
        aria-label={cellLabel(item)}
        onPointerEnter={warm}
        onFocus={warm}
        onClick={() => postCache.seed(item)}
      >
        {cover ? (
          <img className={styles.cover} src={cover} alt="" loading="lazy" decoding="async" referrerPolicy="no-referrer" />
        ) : (
          <span className={styles.glyph} aria-hidden="true">
            ♪
          </span>
        )}
      </Link>
    </li>
  );
});

// ---------------------------------------------------------------------------------------------
// Music

type Loaded<T> = { status: 'loading' } | { status: 'failed'; error: string } | { status: 'ready'; value: T };

/** Runs `load` once for the mounted section (its parent keys it by owner); late answers are dropped. */
function useSectionLoad<T>(load: () => Promise<T>, fallback: string): Loaded<T> {
  const [state, setState] = useState<Loaded<T>>({ status: 'loading' });
  const loadRef = useRef(load);
  useEffect(() => {
    let current = true;
    loadRef.current().then(
      (value) => {
        if (current) setState({ status: 'ready', value });
      },
      (error: unknown) => {
        if (current) setState({ status: 'failed', error: errorText(error, fallback) });
      },
    );
    return () => {
      current = false;
    };
  }, [fallback]);
  return state;
}

/** A music section before it is ready: its loading line, or the failure's message. */
function SectionStatus({ state, loadingText }: { state: Exclude<Loaded<unknown>, { status: 'ready' }>; loadingText: string }) {
  if (state.status === 'loading') return <p className={styles.note}>{loadingText}</p>;
  return (
    <p className={styles.error} role="alert">
      {state.error}
    </p>
  );
}

function ListenerSection({ owner }: { owner: SectionOwner }) {
  const state = useSectionLoad<ListenerMusic>(() => loadListenerMusic(owner), 'Couldnt load music');
  if (state.status !== 'ready') return <SectionStatus state={state} loadingText="Loading music…" />;
  const music = state.value;
  if (isEmptyMusic(music)) return <p className={styles.note}>No music to show yet.</p>;
  return (
    <div className={styles.music}>
      <MusicList title="Liked songs" rows={music.liked} glyph="♪" />
      <MusicList title="Following artists" rows={music.artists} glyph="◎" round />
      <MusicList title="Playlists" rows={music.playlists} glyph="☰" />
    </div>
  );
}

function DiscographySection({ owner }: { owner: SectionOwner }) {
  const state = useSectionLoad<MusicRow[]>(() => loadDiscography(owner), 'Couldnt load discography');
  if (state.status !== 'ready') return <SectionStatus state={state} loadingText="Loading discography…" />;
  if (state.value.length === 0) return <p className={styles.note}>No releases yet.</p>;
  return (
    <div className={styles.music}>
      <MusicList title="Discography" rows={state.value} glyph="♪" />
    </div>
  );
}

function MusicList({ title, rows, glyph, round }: { title: string; rows: MusicRow[]; glyph: string; round?: boolean }) {
  const headingId = useId();
  if (rows.length === 0) return null;
  const artClass = [styles.art, round ? styles.round : ''].filter(Boolean).join(' ');
  return (
    <section className={styles.list} aria-labelledby={headingId}>
      <h3 id={headingId} className={styles.listTitle}>
        {title}
      </h3>
      <ul className={styles.rows}>
        {rows.map((row) => {
          return (
            <li key={row.key}>
              <Link className={styles.row} to={row.to}>
                <Avatar className={artClass} url={sizedArtworkUrl(row.art, 120)} size={52} fallback={glyph} />
                <span className={styles.rowText}>
                  <span className={styles.rowTitle} dir="auto">
                    {row.title}
                  </span>
                  {row.subtitle ? (
                    <span className={styles.rowSub} dir="auto">
                      {row.subtitle}
                    </span>
                  ) : null}
                </span>
              </Link>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

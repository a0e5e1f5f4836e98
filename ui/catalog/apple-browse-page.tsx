import { useEffect, useRef, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { errorMessageOf } from '../core/errors/reports.ts';
import { Icon } from '../core/kit/icon.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { BROWSE_LIMIT, FILTERS, filterOf, trendingPage, type LibraryEntry, type LibraryFilter } from './apple-music-store.ts';
import { EntryPicture, entryPath } from './apple-music-tab.tsx';
import styles from './apple-music.module.css';

interface BrowseState {
  lists: Record<LibraryFilter, LibraryEntry[]>;
  cursor: string | null;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
}

const EMPTY_LISTS = (): Record<LibraryFilter, LibraryEntry[]> => ({ songs: [], albums: [], artists: [] });

/** "/library/apple/browse?filter=…": what is trending among Apple Music songs, albums or artists, 20 at a time. */
export function AppleBrowsePage() {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const filter = filterOf(params.get('filter'));
  const [state, setState] = useState<BrowseState>({ lists: EMPTY_LISTS(), cursor: null, hasMore: false, loading: true, loadingMore: false, error: null });
  // Answers for a filter that is no longer selected are dropped.
  const current = useRef(filter);
  current.current = filter;

  useEffect(() => {
    setState({ lists: EMPTY_LISTS(), cursor: null, hasMore: false, loading: true, loadingMore: false, error: null });
    trendingPage(filter, BROWSE_LIMIT).then(
      (page) => {
        if (current.current !== filter) return;
        setState({ lists: { ...EMPTY_LISTS(), [filter]: page.items }, cursor: page.nextCursor, hasMore: page.hasMore, loading: false, loadingMore: false, error: null });
      },
      (error: unknown) => {
        if (current.current !== filter) return;
        setState({ lists: EMPTY_LISTS(), cursor: null, hasMore: false, loading: false, loadingMore: false, error: errorMessageOf(error) ?? 'Couldnt load' });
      },
    );
  }, [filter]);

  const loadMore = () => {
    if (state.loadingMore || !state.hasMore) return;
    const asked = filter;
    setState((s) => ({ ...s, loadingMore: true }));
    trendingPage(asked, BROWSE_LIMIT, state.cursor).then(
      (page) => {
        if (current.current !== asked) return;
        setState((s) => {
          const held = new Set(s.lists[asked].map((e) => e.id));
          const items = [...s.lists[asked], ...page.items.filter((e) => !held.has(e.id))];
          return { ...s, lists: { ...s.lists, [asked]: items }, cursor: page.nextCursor, hasMore: page.hasMore, loadingMore: false };
        });
      },
      () => {
        // A failed next page shows nothing and changes nothing.
        if (current.current === asked) setState((s) => ({ ...s, loadingMore: false }));
      },
    );
  };

  const items = state.lists[filter];
  let body;
  if (state.loading) body = <p className={styles.note}>Loading…</p>;
  else if (state.error) body = <p className={styles.error}>{state.error}</p>;
  else if (items.length === 0) body = <p className={styles.note}>Nothing here yet.</p>;
  else {
    body = (
      <>
        <ul className={styles.rows}>
          {items.map((entry) => (
            <li key={entry.id}>
              <Link to={entryPath(filter, entry)} className={styles.row}>
                <EntryPicture kind={filter} entry={entry} size={120} className={styles.rowArt} />
                <span className={styles.rowText}>
                  <span className={styles.rowName}>{entry.name || (filter === 'artists' ? 'Artist' : filter === 'albums' ? 'Album' : 'Song')}</span>
                  {filter === 'artists' ? <span className={styles.rowSub}>Artist</span> : entry.artist_name ? <span className={styles.rowSub}>{entry.artist_name}</span> : null}
                </span>
              </Link>
            </li>
          ))}
        </ul>
        {state.hasMore ? (
          <button type="button" className={`btn btn-ghost ${styles.more}`} disabled={state.loadingMore} onClick={loadMore}>
            {state.loadingMore ? 'Loading…' : 'Load more'}
          </button>
        ) : null}
      </>
    );
  }

  return (
    <section className={styles.page} aria-labelledby="apple-browse-title">
      <PageMeta title="Trending · Apple Music · Velto Music" />
      <header className={styles.header}>
        <button type="button" className="btn btn-text" onClick={() => navigate(paths.library)}>
          <Icon name="chevron-left" size={20} />
          Back
        </button>
        <h1 id="apple-browse-title" className={styles.title}>
          Trending
        </h1>
      </header>
      <FilterChips selected={filter} onSelect={(next) => setParams({ filter: next })} />
      {body}
    </section>
  );
}

export function FilterChips({ selected, onSelect }: { selected: LibraryFilter; onSelect: (filter: LibraryFilter) => void }) {
  return (
    <div className={styles.chips} role="group" aria-label="Filter">
      {FILTERS.map((f) => (
        <button key={f.key} type="button" className={styles.chip} aria-pressed={f.key === selected} onClick={() => onSelect(f.key)}>
          {f.label}
        </button>
      ))}
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router';
import { errorMessageOf } from '../core/errors/reports.ts';
import { paths } from '../core/meta/paths.ts';
import { BROWSE_LIMIT, FILTERS, filterOf, trendingPage, type LibraryEntry, type LibraryFilter } from './apple-music-store.ts';
import { EntryPicture, entryPath } from './apple-music-tab.tsx';
import styles from './apple-music.module.css';
import { LibrarySubPage, OutsideRow } from './library-sub-page.tsx';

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
            <OutsideRow
              key={entry.id}
              kind={filter}
              to={entryPath(filter, entry)}
              name={entry.name ?? null}
              artistName={entry.artist_name ?? null}
              picture={(className) => <EntryPicture kind={filter} entry={entry} size={120} className={className} />}
            />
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
    <LibrarySubPage title="Trending" metaTitle="Trending · Apple Music · Velto Music" back={paths.library}>
      <FilterChips selected={filter} onSelect={(next) => setParams({ filter: next })} />
      {body}
    </LibrarySubPage>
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

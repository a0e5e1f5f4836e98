import { useState } from 'react';
import { Icon } from '../core/kit/icon.tsx';
import { paths } from '../core/meta/paths.ts';
import { FilterChips } from './apple-browse-page.tsx';
import type { LibraryFilter } from './apple-music-store.ts';
import { useDebouncedSearch } from '../core/lib/use-debounced-search.ts';
import styles from './apple-music.module.css';
import { LibrarySubPage, OutsideRow } from './library-sub-page.tsx';
import { searchOutsideCatalogue, type OutsideResults } from './outside-search.ts';

export const APPLE_SEARCH_WAIT_MS = 280;

/** Apple artwork at a size: the first "{w}" and "{h}" of the template replaced. */
export function appleArtwork(url: string | null, size: number): string | null {
  if (!url) return null;
  return url.replace('{w}', String(size)).replace('{h}', String(size));
}

function resultPath(kind: LibraryFilter, id: string): string {
  if (kind === 'songs') return paths.appleTrack(id);
  return kind === 'albums' ? paths.appleAlbum(id) : paths.appleArtist(id);
}

/** "/library/apple/search": the Apple Music catalogue by songs, albums or artists. */
export function AppleSearchPage() {
  const [text, setText] = useState('');
  const [filter, setFilter] = useState<LibraryFilter>('songs');
  const search = useDebouncedSearch<LibraryFilter, OutsideResults>(searchOutsideCatalogue, APPLE_SEARCH_WAIT_MS, 'Search failed');
  const trimmed = text.trim();
  const list = search.results?.[filter] ?? [];

  let body;
  if (trimmed.length === 1) body = <p className={styles.note}>Keep typing to search.</p>;
  else if (search.searching) body = <p className={styles.note}>Searching…</p>;
  else if (search.error) body = <p className={styles.error}>{search.error}</p>;
  else if (trimmed.length >= 2 && list.length === 0) body = <p className={styles.note}>No results.</p>;
  else {
    body = (
      <ul className={styles.rows}>
        {list.map((r) => (
          <OutsideRow
            key={r.id}
            kind={filter}
            to={resultPath(filter, r.id)}
            name={r.name}
            artistName={r.artistName}
            picture={(className) => {
              const art = appleArtwork(r.artworkUrl, 120);
              return (
                <span className={className} data-round={filter === 'artists' || undefined} aria-hidden="true">
                  {art ? <img src={art} alt="" /> : <Icon name={filter === 'artists' ? 'user' : 'music'} size={24} />}
                </span>
              );
            }}
          />
        ))}
      </ul>
    );
  }

  return (
    <LibrarySubPage title="Search" metaTitle="Search Apple Music · Velto Music" back={paths.library}>
      <label className={styles.searchBox}>
        <Icon name="search" size={18} />
        <input
          type="search"
          placeholder="Search Apple Music"
          aria-label="Search Apple Music"
          autoFocus
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            search.update(event.target.value, filter);
          }}
        />
        {text ? (
          <button
            type="button"
            className={styles.clear}
            aria-label="Clear"
            onClick={() => {
              setText('');
              search.update('', filter);
            }}
          >
            <Icon name="x" size={16} />
          </button>
        ) : null}
      </label>
      <FilterChips
        selected={filter}
        onSelect={(next) => {
          setFilter(next);
          search.update(text, next);
        }}
      />
      {body}
    </LibrarySubPage>
  );
}

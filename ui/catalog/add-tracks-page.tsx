import { useState } from 'react';
import { useParams } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { errorText } from '../core/lib/store-data.ts';
import type { VeltoTrack } from './music-records.ts';
import { addPlaylistItem, searchVeltoSongs } from './playlist-calls.ts';
import { playlistPath } from './playlist-paths.ts';
import { usePlaylistStore } from './playlist-store.ts';
import { MIN_SEARCH_CHARS, useDebouncedSearch } from '../core/lib/use-debounced-search.ts';
import styles from './add-tracks-page.module.css';
import parts from './catalog-parts.module.css';
import { LibrarySubPage } from './library-sub-page.tsx';

export const ADD_SEARCH_WAIT_MS = 240;
const ADD_SEARCH_LIMIT = 20;

/** "/library/playlists/:playlistId/add": search velto songs and add them, one at a time. */
export function AddTracksScreen() {
  const { playlistId = '' } = useParams();
  return <AddTracksPage id={playlistId} />;
}

export function AddTracksPage({ id }: { id: string }) {
  const [text, setText] = useState('');
  const search = useDebouncedSearch<null, VeltoTrack[]>((q) => searchVeltoSongs(q, ADD_SEARCH_LIMIT), ADD_SEARCH_WAIT_MS, 'Search failed');
  const [added, setAdded] = useState<ReadonlySet<string>>(new Set());
  const [adding, setAdding] = useState<string | null>(null);
  const [addError, setAddError] = useState<string | null>(null);

  const add = async (trackId: string) => {
    if (!id || adding !== null) return;
    setAdding(trackId);
    setAddError(null);
    try {
      await addPlaylistItem(id, trackId);
      setAdded((s) => new Set(s).add(trackId));
      const store = usePlaylistStore.getState();
      void store.loadPlaylist(id, true);
      void store.loadMyPlaylists(true);
    } catch (error) {
      setAddError(errorText(error, 'Couldnt add track'));
    } finally {
      setAdding(null);
    }
  };

  const results = search.results ?? [];
  const error = search.error ?? addError;
  const enough = text.trim().length >= MIN_SEARCH_CHARS;

  return (
    <LibrarySubPage title="Add tracks" metaTitle="Add tracks · Velto Music" back={playlistPath(id)}>
      <label className={styles.search}>
        <Icon name="search" size={18} />
        <input
          type="search"
          placeholder="Search Velto songs"
          aria-label="Search Velto songs"
          autoFocus
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            // A new search replaces what the last add said about the old results.
            setAddError(null);
            search.update(event.target.value, null);
          }}
        />
      </label>
      {search.searching ? <p className={styles.note}>Searching…</p> : null}
      {error ? (
        <p className={parts.error} role="alert">
          {error}
        </p>
      ) : null}
      {!search.searching && enough && results.length === 0 && !error ? <p className={styles.note}>No tracks found.</p> : null}
      <ul className={parts.list}>
        {results.map((track) => {
          const artwork = sizedArtworkUrl(track.artwork_url, 80);
          const isAdded = added.has(track.id);
          const name = track.name || 'Untitled';
          return (
            <li key={track.id} className={styles.row}>
              <span className={styles.artwork} aria-hidden="true">
                {artwork ? <img src={artwork} alt="" /> : <Icon name="music" size={22} />}
              </span>
              <span className={styles.text}>
                <span className={styles.name}>{name}</span>
                <span className={styles.sub}>{track.owner?.display_name || track.owner?.username || 'Velto'}</span>
              </span>
              <button
                type="button"
                className={styles.add}
                aria-label={`${isAdded ? 'Added' : 'Add track'} ${name}`}
                disabled={isAdded || adding === track.id}
                onClick={() => void add(track.id)}
              >
                {isAdded ? 'Added' : <Icon name="plus" size={18} />}
              </button>
            </li>
          );
        })}
      </ul>
    </LibrarySubPage>
  );
}

import { useState } from 'react';
import { Sheet } from '../core/kit/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import type { PickedSong } from './edit-profile-form.ts';
import { SongFace } from './profile-display.tsx';
import { PICK_FAILED_TEXT, pickSong, useSongSearch, type SongRow } from './song-search.ts';
import styles from './song-picker.module.css';

const PICKER_ROW = { art: styles.art, text: styles.rowText, name: styles.title, artist: styles.artist };

export interface SongPickerProps {
  onPick: (song: PickedSong) => void;
  onClose: () => void;
}

/** The "Profile song" sheet: search both catalogues, pick one row. */
export function SongPicker({ onPick, onClose }: SongPickerProps) {
  const search = useSongSearch();
  const [resolving, setResolving] = useState<string | null>(null);
  const [pickError, setPickError] = useState<string | null>(null);
  const error = pickError ?? search.error;

  const pick = async (row: SongRow) => {
    if (resolving) return;
    setResolving(row.key);
    setPickError(null);
    try {
      const song = await pickSong(row);
      onPick(song);
    } catch (failure) {
      setPickError(errorText(failure, PICK_FAILED_TEXT));
    } finally {
      setResolving(null);
    }
  };

  return (
    <Sheet title="Profile song" onClose={onClose} className={styles.sheet}>
      <input
        className={styles.search}
        type="search"
        aria-label="Search songs"
        placeholder="Search Velto or Apple Music"
        value={search.query}
        onChange={(event) => {
          setPickError(null);
          search.setQuery(event.target.value);
        }}
        autoFocus
      />
      <div className={styles.status} aria-live="polite">
        {search.searching ? <p className={styles.hint}>Searching…</p> : null}
        {search.nothingFound && !pickError ? <p className={styles.hint}>No tracks found.</p> : null}
      </div>
      {error ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
      {search.rows.length > 0 ? (
        <ul className={styles.rows} aria-label="Songs">
          {search.rows.map((row) => (
            <li key={row.key}>
              <button type="button" className={styles.row} disabled={resolving === row.key} onClick={() => void pick(row)}>
                <SongFace artwork={sizedArtworkUrl(row.artwork, 80)} size={48} iconSize={20} name={row.title} artist={row.artist} classes={PICKER_ROW} />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </Sheet>
  );
}

import { useEffect, useRef, useState } from 'react';
import { errorMessageOf } from '../core/errors/reports.ts';
import { Icon } from '../core/kit/icon.tsx';
import { Sheet } from '../core/kit/sheet.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { addPlaylistItem, trackMembership } from './playlist-calls.ts';
import { usePlaylistStore } from './playlist-store.ts';
import { playlistCount } from './playlist-texts.ts';
import styles from './add-to-playlist-sheet.module.css';

/** "Add to playlist" for one velto track: each of the user's playlists toggles whether it holds the track. */
export function AddToPlaylistSheet({ trackId, onClose }: { trackId: string; onClose: () => void }) {
  const playlists = usePlaylistStore((s) => s.myPlaylists);
  const [membership, setMembership] = useState<Record<string, string>>({});
  const [loading, setLoading] = useState(true);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const open = useRef(true);
  const busy = useRef(false);

  useEffect(() => {
    open.current = true;
    setLoading(true);
    setError(null);
    const store = usePlaylistStore.getState();
    Promise.all([store.loadMyPlaylists(true), trackMembership(trackId)])
      .then(([, map]) => {
        if (open.current) setMembership(map);
      })
      .catch((failure: unknown) => {
        if (open.current) setError(errorMessageOf(failure) ?? 'Couldnt load playlists');
      })
      .finally(() => {
        if (open.current) setLoading(false);
      });
    return () => {
      open.current = false;
    };
  }, [trackId]);

  const toggle = async (playlistId: string) => {
    if (busy.current) return;
    busy.current = true;
    setBusyId(playlistId);
    setError(null);
    const store = usePlaylistStore.getState();
    try {
      const itemId = membership[playlistId];
      if (itemId) {
        await store.removeItem(playlistId, itemId);
        if (open.current) {
          setMembership((m) => {
            const next = { ...m };
            delete next[playlistId];
            return next;
          });
        }
      } else {
        await addPlaylistItem(playlistId, trackId);
        const map = await trackMembership(trackId);
        if (open.current) setMembership(map);
        void store.loadPlaylist(playlistId, true);
        void store.loadMyPlaylists(true);
      }
    } catch (failure) {
      if (open.current) setError(errorMessageOf(failure) ?? 'Couldnt update playlist');
    } finally {
      busy.current = false;
      if (open.current) setBusyId(null);
    }
  };

  return (
    <Sheet title="Add to playlist" onClose={onClose}>
      {loading ? <p className={styles.note}>Loading…</p> : null}
      {error ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
      {!loading && playlists.length === 0 ? <p className={styles.note}>Make a playlist first from Library.</p> : null}
      <ul className={styles.rows}>
        {playlists.map((playlist) => {
          const held = membership[playlist.id] !== undefined;
          const count = playlistCount(playlist);
          const image = sizedArtworkUrl(playlist.image_url, 80);
          return (
            <li key={playlist.id}>
              <button
                type="button"
                className={styles.row}
                aria-pressed={held}
                disabled={busyId === playlist.id}
                onClick={() => void toggle(playlist.id)}
              >
                <span className={styles.cover} aria-hidden="true">
                  {image ? <img src={image} alt="" /> : '☰'}
                </span>
                <span className={styles.text}>
                  <span className={styles.name}>{playlist.name || 'Playlist'}</span>
                  <span className={styles.sub}>{count === null ? 'Playlist' : `${count} tracks`}</span>
                </span>
                <Icon name={held ? 'check' : 'plus'} size={18} className={held ? styles.held : styles.mark} />
              </button>
            </li>
          );
        })}
      </ul>
    </Sheet>
  );
}

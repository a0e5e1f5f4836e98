import { useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { ContextMenu } from '../core/kit/context-menu.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { Sheet } from '../core/kit/sheet.tsx';
import { Tooltip } from '../core/kit/tooltip.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { PlaylistForm, type PlaylistFormTarget } from './playlist-form.tsx';
import { playlistMenuEntries, usePlaylistShare } from './playlist-menu.tsx';
import { isOnPlaylistPages, LIBRARY_PATH, playlistAddPath, playlistPath } from './playlist-paths.ts';
import { usePlaylistStore, type PlaylistSummary } from './playlist-store.ts';
import { playlistRowLine } from './playlist-texts.ts';
import styles from './playlist-lists.module.css';

/** True for the keys that open a context menu from the keyboard: Shift+F10 and the menu key. */
export function isMenuKey(event: KeyboardEvent): boolean {
  return event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
}

function Cover({ url }: { url?: string | null }) {
  const src = sizedArtworkUrl(url, 120);
  return (
    <span className={styles.cover} aria-hidden="true">
      {src ? <img src={src} alt="" /> : '♪'}
    </span>
  );
}

interface RowProps {
  playlist: PlaylistSummary;
  compact?: boolean;
  highlighted?: boolean;
  onMenu: (playlist: PlaylistSummary, x: number, y: number) => void;
}

function PlaylistRow({ playlist, compact = false, highlighted = false, onMenu }: RowProps) {
  const name = playlist.name || 'Playlist';
  return (
    <li>
      <Link
        to={playlistPath(playlist.id)}
        className={styles.row}
        data-compact={compact || undefined}
        data-active={highlighted || undefined}
        aria-current={highlighted ? 'page' : undefined}
        aria-label={compact ? name : undefined}
        onContextMenu={(event: MouseEvent) => {
          event.preventDefault();
          onMenu(playlist, event.clientX, event.clientY);
        }}
        onKeyDown={(event) => {
          if (!isMenuKey(event)) return;
          event.preventDefault();
          const rect = event.currentTarget.getBoundingClientRect();
          onMenu(playlist, rect.left + 16, rect.bottom);
        }}
      >
        <Cover url={playlist.image_url} />
        {compact ? (
          <Tooltip label={name} />
        ) : (
          <span className={styles.text}>
            <span className={styles.name}>{name}</span>
            <span className={styles.sub}>{playlistRowLine(playlist)}</span>
          </span>
        )}
      </Link>
    </li>
  );
}

/** The menu, edit form and delete dialog that a right click on a row of either list opens. */
function useListActions() {
  const [menu, setMenu] = useState<{ playlist: PlaylistSummary; x: number; y: number } | null>(null);
  const [editing, setEditing] = useState<PlaylistFormTarget | null>(null);
  const [deleting, setDeleting] = useState<PlaylistSummary | null>(null);
  const navigate = useNavigate();
  const { hint, share, clearHint } = usePlaylistShare(() => setMenu(null));

  const openMenu = (playlist: PlaylistSummary, x: number, y: number) => {
    clearHint();
    setMenu({ playlist, x, y });
  };

  const overlays = (
    <>
      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label="Playlist options"
          onClose={() => setMenu(null)}
          items={playlistMenuEntries({
            shareHint: hint,
            onShare: () => void share(menu.playlist),
            onEdit: () => setEditing(menu.playlist),
            onAddTracks: () => navigate(playlistAddPath(menu.playlist.id)),
            onDelete: () => setDeleting(menu.playlist),
          })}
        />
      ) : null}
      {editing ? <PlaylistForm editing={editing} onClose={() => setEditing(null)} /> : null}
      {deleting ? <DeletePlaylistDialog playlist={deleting} onClose={() => setDeleting(null)} /> : null}
    </>
  );
  return { openMenu, overlays };
}

/** "Delete playlist?": deleting from a list; the playlist's own pages give way to the library. */
function DeletePlaylistDialog({ playlist, onClose }: { playlist: PlaylistSummary; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const navigate = useNavigate();
  const location = useLocation();
  const confirm = async () => {
    setBusy(true);
    try {
      await usePlaylistStore.getState().deletePlaylist(playlist.id);
      onClose();
      if (isOnPlaylistPages(location.pathname, playlist.id)) navigate(LIBRARY_PATH, { replace: true });
    } catch {
      // The dialog stays open; the user may try again or cancel.
      setBusy(false);
    }
  };
  return (
    <Sheet
      title="Delete playlist?"
      subtitle={`“${playlist.name}” will be gone for good.`}
      onClose={onClose}
      footer={
        <div className={styles.dialogButtons}>
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className={`btn btn-primary ${styles.danger}`} disabled={busy} onClick={() => void confirm()}>
            {busy ? 'Deleting…' : 'Delete'}
          </button>
        </div>
      }
    />
  );
}

function useMyPlaylists() {
  const playlists = usePlaylistStore((s) => s.myPlaylists);
  const loading = usePlaylistStore((s) => s.isLoadingMyPlaylists);
  const error = usePlaylistStore((s) => s.myPlaylistsError);
  useEffect(() => {
    void usePlaylistStore.getState().loadMyPlaylists();
  }, []);
  return { playlists, loading, error };
}

/** The user's playlists beside the navigation; icons only with tooltips when the column is collapsed. */
export function LibrarySidePanel({ compact }: { compact: boolean }) {
  const { playlists, loading, error } = useMyPlaylists();
  const [creating, setCreating] = useState(false);
  const { pathname } = useLocation();
  const { openMenu, overlays } = useListActions();

  let body;
  if (playlists.length > 0) {
    body = (
      <ul className={styles.list}>
        {playlists.map((playlist) => (
          <PlaylistRow key={playlist.id} playlist={playlist} compact={compact} highlighted={isOnPlaylistPages(pathname, playlist.id)} onMenu={openMenu} />
        ))}
      </ul>
    );
  } else if (compact) {
    body = null;
  } else if (loading) {
    body = <p className={styles.note}>Loading playlists…</p>;
  } else if (error) {
    body = <p className={styles.note}>{error}</p>;
  } else {
    body = (
      <p className={styles.note}>
        No playlists yet.{' '}
        <button type="button" className={styles.textButton} onClick={() => setCreating(true)}>
          Create one
        </button>
      </p>
    );
  }

  return (
    <section className={styles.panel} data-compact={compact || undefined} aria-label="Your Library">
      {compact ? null : (
        <header className={styles.panelHeader}>
          <h2 className={styles.panelTitle}>Your Library</h2>
          <button type="button" className={styles.iconButton} aria-label="Create playlist" onClick={() => setCreating(true)}>
            <Icon name="plus" size={18} />
          </button>
        </header>
      )}
      {body}
      {creating ? <PlaylistForm onClose={() => setCreating(false)} /> : null}
      {overlays}
    </section>
  );
}

/** The "Your Library" tab of the library page: every page of the user's playlists. */
export function YourLibraryTab() {
  const { playlists, loading, error } = useMyPlaylists();
  const hasMore = usePlaylistStore((s) => s.myPlaylistsHasMore);
  const loadingMore = usePlaylistStore((s) => s.isLoadingMoreMyPlaylists);
  const [creating, setCreating] = useState(false);
  const { openMenu, overlays } = useListActions();

  let body;
  if (playlists.length > 0) {
    body = (
      <>
        <ul className={styles.list}>
          {playlists.map((playlist) => (
            <PlaylistRow key={playlist.id} playlist={playlist} onMenu={openMenu} />
          ))}
        </ul>
        {hasMore ? (
          <button type="button" className={`btn btn-ghost ${styles.more}`} disabled={loadingMore} onClick={() => void usePlaylistStore.getState().loadMoreMyPlaylists()}>
            {loadingMore ? 'Loading…' : 'Load more'}
          </button>
        ) : null}
      </>
    );
  } else if (loading) {
    body = <p className={styles.note}>Loading playlists…</p>;
  } else if (error) {
    body = <p className={styles.note}>{error}</p>;
  } else {
    body = <p className={styles.note}>No playlists yet. Create one to get started.</p>;
  }

  return (
    <div className={styles.tab}>
      <button type="button" className={`btn btn-soft ${styles.create}`} onClick={() => setCreating(true)}>
        <Icon name="plus" size={18} />
        Create playlist
      </button>
      {body}
      {creating ? <PlaylistForm onClose={() => setCreating(false)} /> : null}
      {overlays}
    </div>
  );
}

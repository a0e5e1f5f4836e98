import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { errorText } from '../core/lib/store-data.ts';
import { Avatar } from '../core/kit/avatar.tsx';
import { ContextMenu, type ContextMenuEntry } from '../core/kit/context-menu.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { Sheet } from '../core/kit/sheet.tsx';
import { playlistLink, sizedArtworkUrl, veltoTrackLink } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { useSession } from '../core/session/session.tsx';
import { usePlayerControls, usePlayerState } from '../player/index.ts';
import { useHoverWarmUp } from './hover-warm-up.ts';
import { trackCountText, trackRoute } from './music-records.ts';
import { PlaylistForm } from './playlist-form.tsx';
import { isMenuKey } from './playlist-lists.tsx';
import { playlistMenuEntries, usePlaylistShare } from './playlist-menu.tsx';
import { LIBRARY_PATH, playlistAddPath } from './playlist-paths.ts';
import { usePlaylistStore, type PlaylistDetail, type PlaylistItem } from './playlist-store.ts';
import { playableList, playableOf, primaryArtist, startIndexOf, trackOf } from './playlist-tracks.ts';
import { playlistCount } from './playlist-texts.ts';
import { shareOrCopy } from '../core/meta/share.ts';
import { trackDuration } from './track-format.ts';
import styles from './playlist-page.module.css';

const PLAYLIST_MENU_OFFSET = 190;
const SENTINEL_MARGIN = '160px';

/** "/library/playlists/:playlistId". */
export function PlaylistScreen() {
  const { playlistId = '' } = useParams();
  return <PlaylistPage id={playlistId} />;
}

function countTextOf(playlist: PlaylistDetail): string {
  return trackCountText(playlistCount(playlist) ?? playlist.items.length, 'singular');
}

function PlaylistMeta({ id, playlist }: { id: string; playlist?: PlaylistDetail }) {
  if (!playlist) return <PageMeta title="Playlist · Velto Music" description="Playlist on Velto Music" url={playlistLink(id)} type="music.playlist" />;
  const description = playlist.description?.trim() || `${countTextOf(playlist)} · playlist on Velto Music`;
  return (
    <PageMeta
      title={`${playlist.name || 'Playlist'} · Velto Music`}
      description={description}
      image={playlist.image_url ?? null}
      url={playlistLink(id)}
      type="music.playlist"
    />
  );
}

export function PlaylistPage({ id }: { id: string }) {
  // The playlist, not its entry: a reload that brings the same playlist keeps the object and renders nothing.
  const playlist = usePlaylistStore((s) => s.detailsById[id]?.playlist);
  const loading = usePlaylistStore((s) => s.loadingIds[id] === true);
  const error = usePlaylistStore((s) => s.errorsById[id] ?? null);

  useEffect(() => {
    void usePlaylistStore.getState().loadPlaylist(id);
  }, [id]);

  let view;
  if (playlist) view = <PlaylistView id={id} playlist={playlist} />;
  else if (loading) view = <p className={styles.status}>Loading playlist…</p>;
  else if (error) {
    view = (
      <div className={styles.status}>
        <p className={styles.error} role="alert">
          {error}
        </p>
        <button type="button" className="btn btn-ghost" onClick={() => void usePlaylistStore.getState().loadPlaylist(id, true)}>
          Try again
        </button>
      </div>
    );
  } else view = <p className={styles.status}>Loading playlist…</p>;

  return (
    <article className={styles.page}>
      <PlaylistMeta id={id} playlist={playlist} />
      {view}
    </article>
  );
}

type OpenMenu = { kind: 'playlist'; x: number; y: number } | { kind: 'track'; itemId: string; x: number; y: number } | null;

function PlaylistView({ id, playlist }: { id: string; playlist: PlaylistDetail }) {
  const { user } = useSession();
  const owner = !!user && !!playlist.owner_id && playlist.owner_id === user.id;
  const navigate = useNavigate();
  const { playQueue, playTrack, warm } = usePlayerControls();
  const hasMore = playlist.pagination?.hasMore === true;
  const loadingMore = usePlaylistStore((s) => s.loadingMoreIds[id] === true);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [busyItems, setBusyItems] = useState<ReadonlySet<string>>(new Set());
  const [actionError, setActionError] = useState<string | null>(null);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [editing, setEditing] = useState(false);
  const { hint, share, clearHint } = usePlaylistShare(() => setMenu(null));
  const listRef = useRef<HTMLOListElement>(null);
  const sentinelRef = useRef<HTMLDivElement>(null);
  // A press on an options button while its menu is open closes the menu (outside press); the click that follows must not reopen it.
  const openAtPress = useRef(false);

  useHoverWarmUp(listRef, warm);

  // The rows get the same action functions on every render (they call the latest ones), so a row
  // whose own props are unchanged skips rendering: appending a page renders only the new rows.
  const latestActions = useRef<RowActions | null>(null);
  const [rowActions] = useState<RowActions>(() => ({
    play: (item) => latestActions.current?.play(item),
    menuAt: (itemId, x, y) => latestActions.current?.menuAt(itemId, x, y),
    menuButton: (itemId, button) => latestActions.current?.menuButton(itemId, button),
    menuButtonPress: (itemId) => latestActions.current?.menuButtonPress(itemId),
  }));

  const itemCount = playlist.items.length;
  useEffect(() => {
    const sentinel = sentinelRef.current;
    if (!hasMore || !sentinel || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) void usePlaylistStore.getState().loadMoreItems(id);
      },
      { rootMargin: SENTINEL_MARGIN },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [id, hasMore, itemCount]);

  const source = playlist.name || 'Playlist';
  const playables = playableList(playlist);

  const playAll = () => {
    if (playables.length > 0) playQueue(playables, { startIndex: 0, source });
  };

  const playItem = (item: PlaylistItem) => {
    const track = trackOf(item);
    if (!track?.music_url) return;
    const index = startIndexOf(playables, track.id);
    if (index >= 0) {
      playQueue(playables, { startIndex: index, source });
      return;
    }
    const single = playableOf(track, playlist.owner);
    if (single) playTrack(single, { source });
  };

  const openMenu = (next: OpenMenu) => {
    clearHint();
    setMenu(next);
  };

  const onHeaderContextMenu = (event: MouseEvent) => {
    if (event.target instanceof Element && event.target.closest('[data-back-link]')) return;
    event.preventDefault();
    openMenu({ kind: 'playlist', x: event.clientX, y: event.clientY });
  };

  const toggleFromButton = (button: HTMLElement, next: (rect: DOMRect) => OpenMenu, isThisOpen: boolean) => {
    const wasOpen = isThisOpen || openAtPress.current;
    openAtPress.current = false;
    if (wasOpen) {
      setMenu(null);
      return;
    }
    openMenu(next(button.getBoundingClientRect()));
  };

  const trackMenuOpen = (itemId: string) => menu?.kind === 'track' && menu.itemId === itemId;
  useLayoutEffect(() => {
    latestActions.current = {
      play: playItem,
      menuAt: (itemId, x, y) => openMenu({ kind: 'track', itemId, x, y }),
      menuButton: (itemId, button) => toggleFromButton(button, (rect) => ({ kind: 'track', itemId, x: rect.right, y: rect.bottom + 6 }), trackMenuOpen(itemId)),
      menuButtonPress: (itemId) => {
        openAtPress.current = trackMenuOpen(itemId);
      },
    };
  });

  const remove = async (itemId: string) => {
    setMenu(null);
    setBusyItems((s) => new Set(s).add(itemId));
    setActionError(null);
    try {
      await usePlaylistStore.getState().removeItem(id, itemId);
    } catch (error) {
      setActionError(errorText(error, 'Couldnt remove track'));
    } finally {
      setBusyItems((s) => {
        const next = new Set(s);
        next.delete(itemId);
        return next;
      });
    }
  };

  const confirmDelete = async () => {
    setDeleting(true);
    try {
      await usePlaylistStore.getState().deletePlaylist(id);
      navigate(LIBRARY_PATH, { replace: true });
    } catch (error) {
      setActionError(errorText(error, 'Couldnt delete playlist'));
      setDeleteOpen(false);
      setDeleting(false);
    }
  };

  let menuItems: ContextMenuEntry[] = [];
  if (menu?.kind === 'playlist') {
    menuItems = playlistMenuEntries({
      owner,
      shareHint: hint,
      onShare: () => void share(playlist),
      onEdit: () => setEditing(true),
      onAddTracks: () => navigate(playlistAddPath(id)),
      onDelete: () => setDeleteOpen(true),
    });
  } else if (menu?.kind === 'track') {
    const item = playlist.items.find((i) => i.id === menu.itemId);
    const track = item ? trackOf(item) : null;
    if (item) {
      if (track) menuItems.push({ label: 'Go to song', icon: 'music', onSelect: () => navigate(trackRoute(track.id)) });
      menuItems.push({ label: 'Play', icon: 'player-play-filled', disabled: !track?.music_url, onSelect: () => playItem(item) });
      if (track) {
        menuItems.push({
          label: 'Share',
          icon: 'share-2',
          onSelect: () => void shareOrCopy(track.name || 'Track', veltoTrackLink(track.id)),
        });
      }
      if (owner) menuItems.push({ label: 'Remove from Playlist', icon: 'trash', danger: true, onSelect: () => void remove(item.id) });
    }
  }

  const cover = sizedArtworkUrl(playlist.image_url, 900);
  const ownerName = playlist.owner?.display_name || playlist.owner?.username || '';
  const ownerAvatar = playlist.owner?.avatar_url || null;
  const ownerInitial = (playlist.owner?.username?.trim()[0] ?? '?').toUpperCase();
  const ownerBlock = (
    <>
      <Avatar className={styles.avatar} url={ownerAvatar} fallback={ownerInitial} />
      <span>{ownerName}</span>
    </>
  );

  return (
    <>
      <div className={styles.band} onContextMenu={onHeaderContextMenu}>
        {cover ? <img className={styles.bandImage} src={cover} alt="" /> : <Icon name="music" size={64} className={styles.bandIcon} />}
        <div className={styles.fade} aria-hidden="true" />
        <div className={styles.bar}>
          <Link to={LIBRARY_PATH} className={`btn btn-text ${styles.back}`} data-back-link>
            <Icon name="chevron-left" size={20} />
            Library
          </Link>
          <button
            type="button"
            className={styles.roundButton}
            aria-label="Playlist options"
            aria-haspopup="menu"
            aria-expanded={menu?.kind === 'playlist'}
            onMouseDown={() => {
              openAtPress.current = menu?.kind === 'playlist';
            }}
            onClick={(event) =>
              toggleFromButton(event.currentTarget, (rect) => ({ kind: 'playlist', x: rect.right - PLAYLIST_MENU_OFFSET, y: rect.bottom + 8 }), menu?.kind === 'playlist')
            }
          >
            <Icon name="dots" size={20} />
          </button>
        </div>
      </div>

      <div className={styles.content}>
        <header className={styles.titleRow}>
          <div className={styles.titleBlock} onContextMenu={onHeaderContextMenu}>
            <h1 className={styles.title}>{playlist.name || 'Playlist'}</h1>
            {playlist.description ? <p className={styles.description}>{playlist.description}</p> : null}
            {owner ? (
              <Link to="/me" className={styles.owner}>
                {ownerBlock}
              </Link>
            ) : (
              <span className={styles.owner}>{ownerBlock}</span>
            )}
            <p className={styles.stats}>
              <Icon name={playlist.visibility === 'private' ? 'lock' : 'lock-open'} size={16} />
              <span>{countTextOf(playlist)}</span>
            </p>
          </div>
          {itemCount > 0 ? (
            <button type="button" className={styles.playButton} aria-label="Play playlist" onClick={playAll}>
              <Icon name="player-play-filled" size={26} />
            </button>
          ) : null}
        </header>

        {actionError ? (
          <p className={styles.error} role="alert">
            {actionError}
          </p>
        ) : null}

        {itemCount === 0 ? (
          <div className={styles.empty}>
            <p>This playlist is empty.</p>
            {owner ? (
              <Link to={playlistAddPath(id)} className="btn btn-primary">
                Add tracks
              </Link>
            ) : null}
          </div>
        ) : (
          <section aria-labelledby="playlist-tracks">
            <h2 id="playlist-tracks" className={styles.tracksHeading}>
              Tracks
            </h2>
            <ol ref={listRef} className={styles.rows}>
              {playlist.items.map((item) => (
                <TrackRow key={item.id} item={item} owner={playlist.owner} busy={busyItems.has(item.id)} menuOpen={trackMenuOpen(item.id)} actions={rowActions} />
              ))}
            </ol>
            {hasMore ? (
              <div ref={sentinelRef} className={styles.sentinel}>
                {loadingMore ? 'Loading more…' : null}
              </div>
            ) : null}
          </section>
        )}
      </div>

      {menu ? <ContextMenu x={menu.x} y={menu.y} label={menu.kind === 'playlist' ? 'Playlist options' : 'Track options'} onClose={() => setMenu(null)} items={menuItems} /> : null}
      {editing ? (
        <PlaylistForm
          editing={{ id, name: playlist.name, description: playlist.description, visibility: playlist.visibility }}
          onClose={() => setEditing(false)}
        />
      ) : null}
      {deleteOpen ? (
        <Sheet
          role="alertdialog"
          title="Delete this playlist?"
          subtitle="This can't be undone."
          onClose={() => {
            if (!deleting) setDeleteOpen(false);
          }}
          footer={
            <div className={styles.dialogButtons}>
              <button type="button" className="btn btn-ghost" disabled={deleting} onClick={() => setDeleteOpen(false)}>
                Cancel
              </button>
              <button type="button" className={`btn btn-primary ${styles.danger}`} disabled={deleting} onClick={() => void confirmDelete()}>
                {deleting ? 'Deleting…' : 'Delete Playlist'}
              </button>
            </div>
          }
        />
      ) : null}
    </>
  );
}

interface RowActions {
  play: (item: PlaylistItem) => void;
  menuAt: (itemId: string, x: number, y: number) => void;
  menuButton: (itemId: string, button: HTMLElement) => void;
  menuButtonPress: (itemId: string) => void;
}

interface TrackRowProps {
  item: PlaylistItem;
  owner: PlaylistDetail['owner'];
  busy: boolean;
  menuOpen: boolean;
  actions: RowActions;
}

const TrackRow = memo(function TrackRow({ item, owner, busy, menuOpen, actions }: TrackRowProps) {
  const track = trackOf(item);
  const playing = usePlayerState((s) => !!track && s.isPlaying && s.currentTrack?.id === track.id);
  const playable = !!track?.music_url && !busy;
  const artwork = sizedArtworkUrl(track?.artwork_url, 120);
  const artist = track ? primaryArtist(track, owner) : null;
  const onPlay = () => actions.play(item);
  const onMenuAt = (x: number, y: number) => actions.menuAt(item.id, x, y);
  const duration = trackDuration(track?.duration_ms) ?? '—';

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (isMenuKey(event)) {
      event.preventDefault();
      if (busy) return;
      const rect = event.currentTarget.getBoundingClientRect();
      onMenuAt(rect.left + 16, rect.bottom);
      return;
    }
    if (playable && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      onPlay();
    }
  };

  return (
    <li
      className={styles.row}
      data-busy={busy || undefined}
      data-playable={playable || undefined}
      data-menu-open={menuOpen || undefined}
      data-preload-url={track?.music_url || undefined}
      onClick={playable ? onPlay : undefined}
      onContextMenu={(event) => {
        event.preventDefault();
        if (!busy) onMenuAt(event.clientX, event.clientY);
      }}
    >
      {/* The keyboard reaches each row here: Enter or Space plays, Shift+F10 or the menu key opens its menu. */}
      <span className={styles.rowMain} tabIndex={busy ? -1 : 0} role="button" aria-disabled={!playable || undefined} onKeyDown={onKeyDown}>
        <span className={styles.artwork} aria-hidden="true">
          {artwork ? <img src={artwork} alt="" /> : <Icon name="music" size={22} />}
        </span>
        <span className={styles.rowText}>
          <span className={styles.rowName} data-playing={playing || undefined}>
            {track ? track.name || 'Untitled' : 'Unavailable track'}
          </span>
          {artist ? <span className={styles.rowArtist}>{artist}</span> : null}
        </span>
      </span>
      <span className={styles.rowEnd}>
        <span className={styles.duration}>{duration}</span>
        <button
          type="button"
          className={styles.rowOptions}
          aria-label="Track options"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          disabled={busy}
          onMouseDown={() => actions.menuButtonPress(item.id)}
          onClick={(event) => {
            event.stopPropagation();
            actions.menuButton(item.id, event.currentTarget);
          }}
          onKeyDown={(event) => event.stopPropagation()}
        >
          <Icon name="chevron-right" size={18} />
        </button>
      </span>
    </li>
  );
});

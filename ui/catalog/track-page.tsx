import { useEffect, useRef, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { ContextMenu } from '../core/kit/context-menu.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { catalogTrackLink, sizedArtworkUrl, veltoTrackLink } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { shareOrCopy } from '../core/meta/share.ts';
import { itemFromCatalogSong, itemFromVeltoTrack } from './playable.ts';
import { usePlayerControls } from '../player/index.ts';
import { TrackCommentsSection } from '../feed/index.ts';
import { AmbientBackdrop } from './ambient-backdrop.tsx';
import { AddToPlaylistSheet } from './add-to-playlist-sheet.tsx';
import { appleMusicSongUrl, creditedArtistLine } from './music-records.ts';
import { joinedLine, lastUpdatedText, releaseYear, sourceLabel, trackDuration } from './track-format.ts';
import { trackKey, useTrackStore, type CatalogTrackDetail, type TrackEntry, type TrackKind, type VeltoTrackDetail } from './track-store.ts';
import styles from './track-page.module.css';

const SHARE_HINT_MS = 1800;
const INFO_MENU_WIDTH = 220;
const SESSION_SOURCE = 'Track';

/** "/tracks/:trackId": a velto track. */
export function VeltoTrackScreen() {
  const { trackId = '' } = useParams();
  return <TrackPage kind="velto" id={trackId} />;
}

/** "/tracks/apple/:sourceId": a song of an outside catalogue, by its outside id. */
export function AppleTrackScreen() {
  const { sourceId = '' } = useParams();
  return <TrackPage kind="apple" id={sourceId} />;
}

function shareLinkOf(kind: TrackKind, id: string, entry: TrackEntry | undefined): string {
  if (kind === 'velto') return veltoTrackLink(id);
  const sourceId = entry?.kind === 'apple' ? entry.detail.track.source_id : null;
  return catalogTrackLink(sourceId || id);
}

/** One song: play, like, save, share, its info and where it comes from. */
export function TrackPage({ kind, id }: { kind: TrackKind; id: string }) {
  const key = trackKey(kind, id);
  const entry = useTrackStore((s) => s.byKey[key]);
  const loading = useTrackStore((s) => s.loadingKeys[key] === true);
  const error = useTrackStore((s) => s.errorsByKey[key] ?? null);
  const navigate = useNavigate();

  useEffect(() => {
    if (!id) return;
    const store = useTrackStore.getState();
    void (kind === 'velto' ? store.loadVelto(id) : store.loadApple(id));
  }, [kind, id]);

  if (!id) return <p className={styles.status}>Missing track id</p>;

  const shareLink = shareLinkOf(kind, id, entry);
  const fallbackMeta = <PageMeta title="Track · Velto Music" url={shareLink} />;

  if (loading && !entry) {
    return (
      <div className={styles.status}>
        {fallbackMeta}
        Loading track…
      </div>
    );
  }
  if (error && !entry) {
    const retry = () => {
      const store = useTrackStore.getState();
      void (kind === 'velto' ? store.loadVelto(id, true) : store.loadApple(id, true));
    };
    return (
      <div className={styles.errorView}>
        {fallbackMeta}
        <button type="button" className="btn btn-text" onClick={() => navigate(-1)}>
          <Icon name="chevron-left" size={20} />
          Back
        </button>
        <p className={styles.errorText} role="alert">
          {error}
        </p>
        <button type="button" className="btn btn-ghost" onClick={retry}>
          Try again
        </button>
      </div>
    );
  }
  if (!entry || entry.kind !== kind) {
    return (
      <div className={styles.status}>
        {fallbackMeta}
        Track not found
      </div>
    );
  }
  return entry.kind === 'velto' ? (
    <TrackView kind="velto" id={id} velto={entry.detail} shareLink={shareLink} />
  ) : (
    <TrackView kind="apple" id={id} catalog={entry.detail} shareLink={shareLink} />
  );
}

type TrackViewProps = { id: string; shareLink: string } & (
  | { kind: 'velto'; velto: VeltoTrackDetail; catalog?: undefined }
  | { kind: 'apple'; catalog: CatalogTrackDetail; velto?: undefined }
);

function TrackView(props: TrackViewProps) {
  const { kind, id, shareLink, velto, catalog } = props;
  const track = velto ? velto.track : catalog.track;
  const { playTrack } = usePlayerControls();
  const toggleLike = useTrackStore((s) => s.toggleLike);
  const toggleSave = useTrackStore((s) => s.toggleSave);
  const navigate = useNavigate();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [shareHint, setShareHint] = useState(false);
  const [addingToPlaylist, setAddingToPlaylist] = useState(false);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A press on the info button while the menu is open closes the menu (outside press); the click that follows must not reopen it.
  const menuOpenAtPress = useRef(false);

  useEffect(
    () => () => {
      if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    },
    [],
  );

  const name = track.name || 'Track';
  const artist = velto ? creditedArtistLine(velto.track) : catalog.artist?.name || null;
  const viewer = (velto ?? catalog).viewer ?? {};
  const liked = viewer.isLiked === true;
  const saved = viewer.isSaved === true;
  const playable = velto ? !!velto.track.music_url : !!catalog.track.preview_url;
  const artworkUrl = track.artwork_url ?? null;
  const heroArtwork = sizedArtworkUrl(artworkUrl, 720);
  const ambientArtwork = sizedArtworkUrl(artworkUrl, 200);
  const updated = track.updated_at || track.created_at || null;
  const source = sourceLabel(kind, catalog?.track.source);

  const metaLine = velto
    ? joinedLine([
        releaseYear(velto.track.release_date),
        trackDuration(velto.track.duration_ms),
        typeof velto.track.bpm === 'number' && Number.isFinite(velto.track.bpm) ? `${Math.round(velto.track.bpm)} BPM` : null,
        velto.track.explicit ? 'Explicit' : null,
      ])
    : joinedLine([releaseYear(catalog.track.release_date || catalog.album?.release_date)]);

  const play = () => {
    const item = velto ? itemFromVeltoTrack(velto.track) : itemFromCatalogSong(catalog.track, catalog.artist?.name);
    if (item) playTrack(item, { source: SESSION_SOURCE });
  };

  const share = async () => {
    if ((await shareOrCopy(name, shareLink)) !== 'copied') return;
    setShareHint(true);
    if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    hintTimer.current = setTimeout(() => setShareHint(false), SHARE_HINT_MS);
  };

  const toggleMenu = (button: HTMLElement) => {
    const wasOpen = menu !== null || menuOpenAtPress.current;
    menuOpenAtPress.current = false;
    if (wasOpen) {
      setMenu(null);
      return;
    }
    const rect = button.getBoundingClientRect();
    setMenu({ x: rect.right - INFO_MENU_WIDTH, y: rect.bottom + 8 });
  };

  const ownerUsername = velto?.track.owner?.username || null;
  const artistSourceId = catalog?.artist?.source_id || null;
  let artistLine = null;
  if (artist && catalog && artistSourceId) {
    artistLine = (
      <Link className={styles.link} to={paths.appleArtist(artistSourceId)}>
        {artist}
      </Link>
    );
  } else if (artist && velto && ownerUsername) {
    artistLine = (
      <Link className={styles.link} to={paths.user(ownerUsername)}>
        {artist}
      </Link>
    );
  } else if (artist) {
    artistLine = artist;
  }

  const album = catalog?.album;
  let albumLine = null;
  if (album?.name && album.source_id) {
    albumLine = (
      <Link className={styles.link} to={paths.appleAlbum(album.source_id)}>
        {album.name}
      </Link>
    );
  } else if (album?.name) {
    albumLine = album.name;
  }

  const catalogSourceId = catalog?.track.source_id || null;

  return (
    <article className={styles.page}>
      <PageMeta
        title={`${name} · Velto Music`}
        description={artist ? `${name} by ${artist} on Velto Music` : `${name} on Velto Music`}
        image={heroArtwork}
        url={shareLink}
        type="music.song"
      />
      <AmbientBackdrop imageUrl={ambientArtwork} />
      <div className={styles.content}>
        <div className={styles.topBar}>
          <button type="button" className="btn btn-text" onClick={() => navigate(-1)}>
            <Icon name="chevron-left" size={20} />
            Back
          </button>
          <button
            type="button"
            className={styles.infoButton}
            aria-label="Track info"
            aria-expanded={menu !== null}
            onMouseDown={() => {
              menuOpenAtPress.current = menu !== null;
            }}
            onClick={(event) => toggleMenu(event.currentTarget)}
          >
            <Icon name="info-circle" size={20} />
          </button>
        </div>

        <header className={styles.hero}>
          <div className={styles.cover}>
            {heroArtwork ? <img src={heroArtwork} alt="" /> : <Icon name="music" size={48} />}
          </div>
          <div className={styles.heading}>
            <h1 className={styles.title}>{name}</h1>
            {artistLine ? <p className={styles.artist}>{artistLine}</p> : null}
            {albumLine ? <p className={styles.album}>{albumLine}</p> : null}
            {metaLine ? <p className={styles.meta}>{metaLine}</p> : null}
          </div>
        </header>

        <div className={styles.actions}>
          <button type="button" className={`btn btn-primary ${styles.play}`} disabled={!playable} onClick={play}>
            <Icon name="player-play-filled" size={18} />
            {kind === 'velto' ? 'Play' : 'Preview'}
          </button>
          <button
            type="button"
            className={styles.action}
            aria-label={liked ? 'Unlike' : 'Like'}
            aria-pressed={liked}
            data-active={liked || undefined}
            onClick={() => toggleLike(kind, id)}
          >
            <Icon name={liked ? 'heart-filled' : 'heart'} size={20} />
          </button>
          <button
            type="button"
            className={styles.action}
            aria-label={saved ? 'Unsave' : 'Save'}
            aria-pressed={saved}
            data-active={saved || undefined}
            onClick={() => toggleSave(kind, id)}
          >
            <Icon name={saved ? 'bookmark-filled' : 'bookmark'} size={20} />
          </button>
          <button type="button" className={styles.action} aria-label="Share" onClick={() => void share()}>
            <Icon name="share-2" size={20} />
          </button>
          {kind === 'velto' ? (
            <button type="button" className={styles.action} aria-label="Add to playlist" onClick={() => setAddingToPlaylist(true)}>
              <Icon name="playlist-add" size={20} />
            </button>
          ) : null}
        </div>

        {(velto?.track.has_lyrics || catalogSourceId) && (
          <div className={styles.links}>
            {velto?.track.has_lyrics ? (
              <Link className={styles.secondary} to={paths.trackLyrics(id)} state={{ trackName: name, artistName: artist }}>
                <Icon name="microphone-2" size={16} />
                Lyrics
              </Link>
            ) : null}
            {catalogSourceId ? (
              <a className={styles.secondary} href={appleMusicSongUrl(catalogSourceId)} target="_blank" rel="noopener noreferrer">
                <Icon name="external-link" size={16} />
                Open in Apple Music
              </a>
            ) : null}
          </div>
        )}

        {shareHint ? (
          <p className={styles.hint} role="status">
            Link copied
          </p>
        ) : null}

        {velto ? <TrackCommentsSection trackId={velto.track.id} ownerId={velto.track.owner_id ?? null} /> : null}
      </div>

      {addingToPlaylist ? <AddToPlaylistSheet trackId={id} onClose={() => setAddingToPlaylist(false)} /> : null}
      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label="Track info"
          onClose={() => setMenu(null)}
          items={[
            { kind: 'hint', text: 'SOURCE' },
            { kind: 'hint', text: `From ${source}` },
            { kind: 'hint', text: 'LAST UPDATED' },
            { kind: 'hint', text: lastUpdatedText(updated) },
          ]}
        />
      ) : null}
    </article>
  );
}

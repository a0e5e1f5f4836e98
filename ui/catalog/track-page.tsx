import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Link, useParams } from 'react-router';
import { ContextMenu } from '../core/kit/context-menu.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { catalogTrackLink, sizedArtworkUrl, veltoTrackLink } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { shareOrCopy } from '../core/meta/share.ts';
import { useGoBack } from '../core/shell/use-go-back.ts';
import { itemFromCatalogSong, itemFromVeltoTrack } from './playable.ts';
import { usePlayerControls, usePlayerState, type PlayableItem } from '../player/index.ts';
import { TrackCommentsSection } from '../feed/index.ts';
import { AmbientBackdrop } from './ambient-backdrop.tsx';
import { AddToPlaylistSheet } from './add-to-playlist-sheet.tsx';
import { appleMusicSongUrl, catalogSource, creditedArtistLine } from './music-records.ts';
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
  const missing = useTrackStore((s) => s.missingKeys[key] === true);
  // Back to the previous page, or home when this page opened the visit (going back would leave the app).
  const back = useGoBack(paths.home, { replace: true });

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
        <button type="button" className="btn btn-text" onClick={back}>
          <Icon name="chevron-left" size={20} />
          Back
        </button>
        <p className={styles.errorText} role="alert">
          {error}
        </p>
        {missing ? (
          <Link className="btn btn-ghost" to={paths.home}>
            Go home
          </Link>
        ) : (
          <button type="button" className="btn btn-ghost" onClick={retry}>
            Try again
          </button>
        )}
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

/** What the page shows of a track, read once from whichever record it holds. */
interface TrackFacts {
  name: string;
  artist: string | null;
  liked: boolean;
  saved: boolean;
  heroArtwork: string | null;
  ambientArtwork: string | null;
  metaLine: string;
  item: PlayableItem | null;
}

function trackFacts({ velto, catalog }: TrackViewProps): TrackFacts {
  const track = velto ? velto.track : catalog.track;
  const viewer = (velto ?? catalog).viewer ?? {};
  const artworkUrl = track.artwork_url ?? null;
  return {
    name: track.name || 'Track',
    artist: velto ? creditedArtistLine(velto.track) : catalog.artist?.name || null,
    liked: viewer.isLiked === true,
    saved: viewer.isSaved === true,
    heroArtwork: sizedArtworkUrl(artworkUrl, 720),
    ambientArtwork: sizedArtworkUrl(artworkUrl, 200),
    metaLine: velto
      ? joinedLine([
          releaseYear(velto.track.release_date),
          trackDuration(velto.track.duration_ms),
          typeof velto.track.bpm === 'number' && Number.isFinite(velto.track.bpm) ? `${Math.round(velto.track.bpm)} BPM` : null,
          velto.track.explicit ? 'Explicit' : null,
        ])
      : joinedLine([releaseYear(catalog.track.release_date || catalog.album?.release_date)]),
    item: velto ? itemFromVeltoTrack(velto.track) : itemFromCatalogSong(catalog.track, catalog.artist?.name),
  };
}

function TrackView(props: TrackViewProps) {
  const { kind, id, shareLink } = props;
  const facts = trackFacts(props);
  const { name, artist, heroArtwork, ambientArtwork } = facts;
  // Back to the previous page, or home when this page opened the visit (going back would leave the app).
  const back = useGoBack(paths.home, { replace: true });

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
          <button type="button" className="btn btn-text" onClick={back}>
            <Icon name="chevron-left" size={20} />
            Back
          </button>
          <TrackInfoButton {...props} />
        </div>

        <TrackHeading {...props} facts={facts} />
        <TrackActions kind={kind} id={id} shareLink={shareLink} facts={facts} />
        <TrackLinks {...props} facts={facts} />

        {props.velto ? <TrackCommentsSection trackId={props.velto.track.id} ownerId={props.velto.track.owner_id ?? null} /> : null}
      </div>
    </article>
  );
}

/** The cover, the title and the lines under it; the artist and album link where they can. */
function TrackHeading({ velto, catalog, facts }: TrackViewProps & { facts: TrackFacts }) {
  const { name, artist, heroArtwork, metaLine } = facts;
  const ownerUsername = velto?.track.owner?.username || null;
  const artistSourceId = catalog?.artist?.source_id || null;
  let artistLine: ReactNode = artist;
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
  }

  const album = catalog?.album;
  let albumLine: ReactNode = album?.name || null;
  if (album?.name && album.source_id) {
    albumLine = (
      <Link className={styles.link} to={paths.appleAlbum(album.source_id)}>
        {album.name}
      </Link>
    );
  }

  return (
    <header className={styles.hero}>
      <div className={styles.cover}>{heroArtwork ? <img src={heroArtwork} alt="" /> : <Icon name="music" size={48} />}</div>
      <div className={styles.heading}>
        <h1 className={styles.title}>{name}</h1>
        {artistLine ? <p className={styles.artist}>{artistLine}</p> : null}
        {albumLine ? <p className={styles.album}>{albumLine}</p> : null}
        {metaLine ? <p className={styles.meta}>{metaLine}</p> : null}
      </div>
    </header>
  );
}

/** Play, like, save and share. */
function TrackActions({ kind, id, shareLink, facts }: { kind: TrackKind; id: string; shareLink: string; facts: TrackFacts }) {
  const { name, liked, saved, item } = facts;
  const { playTrack, togglePlay } = usePlayerControls();
  const isCurrent = usePlayerState((s) => item !== null && s.currentTrack?.id === item.id && s.currentTrack.source === item.source);
  const playing = usePlayerState((s) => s.isPlaying) && isCurrent;
  const toggleLike = useTrackStore((s) => s.toggleLike);
  const toggleSave = useTrackStore((s) => s.toggleSave);
  const [shareHint, setShareHint] = useState(false);
  const [addingToPlaylist, setAddingToPlaylist] = useState(false);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    },
    [],
  );

  // The page's own song, once loaded, pauses and resumes instead of starting over.
  const play = () => {
    if (isCurrent) togglePlay();
    else if (item) playTrack(item, { source: SESSION_SOURCE });
  };

  const share = async () => {
    if ((await shareOrCopy(name, shareLink)) !== 'copied') return;
    setShareHint(true);
    if (hintTimer.current !== null) clearTimeout(hintTimer.current);
    hintTimer.current = setTimeout(() => setShareHint(false), SHARE_HINT_MS);
  };

  return (
    <>
      <div className={styles.actions}>
        <button type="button" className={`btn btn-primary ${styles.play}`} disabled={!item} onClick={play}>
          <Icon name={playing ? 'player-pause-filled' : 'player-play-filled'} size={18} />
          {playing ? 'Pause' : kind === 'velto' ? 'Play' : 'Preview'}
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
      {shareHint ? (
        <p className={styles.hint} role="status">
          Link copied
        </p>
      ) : null}
      {addingToPlaylist ? <AddToPlaylistSheet trackId={id} onClose={() => setAddingToPlaylist(false)} /> : null}
    </>
  );
}

/** The lyrics page of a velto track and the song's page in Apple Music. */
function TrackLinks({ id, velto, catalog, facts }: TrackViewProps & { facts: TrackFacts }) {
  // Only Apple Music songs have a page there; other catalogues' ids mean nothing to it.
  const catalogSourceId = catalog && catalogSource(catalog.track) === 'apple_music' ? catalog.track.source_id || null : null;
  if (!velto?.track.has_lyrics && !catalogSourceId) return null;
  return (
    <div className={styles.links}>
      {velto?.track.has_lyrics ? (
        <Link className={styles.secondary} to={paths.trackLyrics(id)} state={{ trackName: facts.name, artistName: facts.artist }}>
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
  );
}

/** The info button and its menu: where the song comes from and when it last changed. */
function TrackInfoButton({ kind, velto, catalog }: TrackViewProps) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  // A press on the button while the menu is open closes the menu (outside press); the click that follows must not reopen it.
  const menuOpenAtPress = useRef(false);
  const track = velto ? velto.track : catalog.track;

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

  return (
    <>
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
      {menu ? (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label="Track info"
          onClose={() => setMenu(null)}
          items={[
            { kind: 'hint', text: 'SOURCE' },
            { kind: 'hint', text: `From ${sourceLabel(kind, catalog?.track.source)}` },
            { kind: 'hint', text: 'LAST UPDATED' },
            { kind: 'hint', text: lastUpdatedText(track.updated_at || track.created_at || null) },
          ]}
        />
      ) : null}
    </>
  );
}

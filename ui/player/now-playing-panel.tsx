import { useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { Icon } from '../core/kit/icon.tsx';
import { MEDIUM_QUERY, useMediaQuery } from '../core/kit/media.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { appleMusicSongUrl, isOutsideSource } from '../core/meta/paths.ts';
import type { PlayableItem } from './playable.ts';
import { TitleLink, UNKNOWN_ARTIST } from './player-bits.tsx';
import { usePlayerState } from './player-provider.tsx';
import styles from './now-playing-panel.module.css';

/**
 * The right rail of wide windows: what plays, large, with its lyrics and comments below. Where the
 * rail is hidden it draws nothing, so its cover and moment clip are not loaded for nobody.
 */
export function NowPlayingPanel({ top, lyrics, comments }: NowPlayingPanelProps) {
  const hidden = useMediaQuery(MEDIUM_QUERY);
  return hidden ? null : <Panel top={top} lyrics={lyrics} comments={comments} />;
}

/** What the lyrics slot of the panel is given: the velto item now playing. */
export interface LyricsSlotProps {
  trackId: string;
  trackName: string;
  artistName: string | null;
  /** The item says it has lyrics. */
  hasLyrics: boolean;
}

export interface NowPlayingPanelProps {
  /** The row above the cover (the shell puts its clock and account menu there). */
  top?: ReactNode;
  /** Drawn below the cover for velto items; the app passes the catalogue's lyrics panel. */
  lyrics?: ComponentType<LyricsSlotProps>;
  /** Drawn below the lyrics for velto items; the app passes the feed's comments preview. */
  comments?: ComponentType<CommentsSlotProps>;
}

/** What the comments slot of the panel is given: the velto item now playing. */
export interface CommentsSlotProps {
  trackId: string;
  trackName: string;
  artistName: string | null;
  ownerId: string | null;
}

function Panel({ top, lyrics, comments }: NowPlayingPanelProps) {
  const track = usePlayerState((s) => s.currentTrack);
  return (
    <div className={styles.panel}>
      {top ? <div className={styles.top}>{top}</div> : null}
      {track ? <NowPlaying track={track} lyrics={lyrics} comments={comments} /> : <NothingPlaying />}
    </div>
  );
}

function NothingPlaying() {
  return (
    <div className={styles.empty}>
      <Icon name="music" size={40} />
      <p className={styles.emptyTitle}>Nothing playing</p>
      <p className={styles.emptyText}>Pick a track or playlist to start listening.</p>
    </div>
  );
}

export interface NowPlayingProps {
  track: PlayableItem;
  lyrics?: NowPlayingPanelProps['lyrics'];
  comments?: NowPlayingPanelProps['comments'];
  /** Drawn between the hero and the lower part (the full player's controls). Without them the hero shows the waiting ring. */
  controls?: ReactNode;
  className?: string;
}

/** What plays, large: the hero, then the given controls, then lyrics and comments or the Apple Music link. */
export function NowPlaying({ track, lyrics: Lyrics, comments: Comments, controls, className }: NowPlayingProps) {
  const artwork = sizedArtworkUrl(track.artworkUrl, 720);
  const showCatalogue = !isOutsideSource(track.source) && !!track.id;
  const appleLink = track.source === 'apple_music' && track.sourceId ? appleMusicSongUrl(track.sourceId) : null;
  return (
    <div className={[styles.content, className].filter(Boolean).join(' ')}>
      <div className={styles.hero}>
        <div className={styles.media}>
          {artwork ? (
            <img className={styles.cover} src={artwork} alt="" draggable={false} />
          ) : (
            <span className={styles.placeholder}>
              <Icon name="music" size={72} />
            </span>
          )}
          {track.momentUrl ? <MomentVideo key={`${track.id}|${track.momentUrl}`} url={track.momentUrl} /> : null}
          {controls ? null : <HeroWaiting />}
          <div className={styles.fade}>
            <TitleLink item={track} className={styles.title} />
            <span className={styles.artist}>{track.artistName || UNKNOWN_ARTIST}</span>
          </div>
        </div>
      </div>
      {controls}
      {showCatalogue ? (
        <div className={styles.lower}>
          {Lyrics ? <Lyrics trackId={track.id} trackName={track.name} artistName={track.artistName} hasLyrics={track.hasLyrics} /> : null}
          <div className={styles.slot} data-slot="comments" hidden={!Comments}>
            {Comments ? <Comments key={track.id} trackId={track.id} trackName={track.name} artistName={track.artistName} ownerId={track.ownerId} /> : null}
          </div>
        </div>
      ) : null}
      {appleLink ? (
        <div className={styles.lower}>
          <a className={`btn btn-ghost ${styles.external}`} href={appleLink} target="_blank" rel="noopener noreferrer">
            <Icon name="external-link" size={18} />
            Open in Apple Music
          </a>
        </div>
      ) : null}
    </div>
  );
}

/** A ring in the middle of the cover while the player waits for sound. */
function HeroWaiting() {
  const buffering = usePlayerState((s) => s.isBuffering);
  return buffering ? <span className={styles.waiting} role="progressbar" aria-label="Loading" /> : null;
}

/**
 * The moment clip behind the cover: muted and looping, shown once its first frame is loaded, playing
 * while the music plays. A new clip mounts afresh (its key), so it starts hidden and reloads.
 */
function MomentVideo({ url }: { url: string }) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const [ready, setReady] = useState(false);
  const isPlaying = usePlayerState((s) => s.isPlaying);

  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    if (ready && isPlaying) {
      try {
        const started = video.play();
        if (started && typeof started.catch === 'function') started.catch(() => {});
      } catch {
        // A refused play leaves the clip still; the cover stays behind it.
      }
    } else {
      try {
        video.pause();
      } catch {
        // Nothing to pause.
      }
    }
  }, [ready, isPlaying]);

  return (
    <video
      ref={videoRef}
      className={styles.video}
      src={url}
      muted
      loop
      playsInline
      preload="auto"
      aria-hidden="true"
      data-ready={ready || undefined}
      onLoadedData={() => setReady(true)}
      onError={() => setReady(false)}
    />
  );
}

import { Link } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { NARROW_QUERY, useMediaQuery } from '../core/kit/media.ts';
import { Artwork, itemRoute, PreviewBadge, UNKNOWN_ARTIST } from './player-bits.tsx';
import { usePlayerClock, usePlayerControls, usePlayerState } from './player-provider.tsx';
import styles from './mini-player-bar.module.css';

function ProgressLine() {
  const progress = usePlayerClock((c) => c.progress);
  return (
    <span className={styles.progress} aria-hidden="true">
      <span className={styles.progressFill} style={{ width: `${progress * 100}%` }} />
    </span>
  );
}

/** The one-row player above the tab bar of narrow windows. Shows nothing while no item is loaded. */
export function MiniPlayerBar() {
  const narrow = useMediaQuery(NARROW_QUERY);
  const track = usePlayerState((s) => s.currentTrack);
  const isPlaying = usePlayerState((s) => s.isPlaying);
  const { togglePlay, skipNext } = usePlayerControls();
  if (!track || !narrow) return null;
  return (
    <section className={styles.mini} aria-label="Mini player">
      <Link className={styles.meta} to={itemRoute(track)}>
        <Artwork url={track.artworkUrl} size={112} iconSize={18} className={styles.art} />
        <span className={styles.text}>
          <span className={styles.titleRow}>
            <span className={styles.title}>{track.name}</span>
            <PreviewBadge item={track} />
          </span>
          <span className={styles.artist}>{track.artistName || UNKNOWN_ARTIST}</span>
        </span>
      </Link>
      <button type="button" className={styles.round} aria-label={isPlaying ? 'Pause' : 'Play'} disabled={!track.previewUrl} onClick={togglePlay}>
        <Icon name={isPlaying ? 'player-pause-filled' : 'player-play-filled'} size={18} />
      </button>
      <button type="button" className={styles.round} aria-label="Next" onClick={skipNext}>
        <Icon name="player-skip-forward-filled" size={18} />
      </button>
      <ProgressLine />
    </section>
  );
}

import { useCallback, useState } from 'react';
import { Link } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { NARROW_QUERY, useMediaQuery } from '../core/kit/media.ts';
import type { NowPlayingPanelProps } from './now-playing-panel.tsx';
import { NowPlayingSheet } from './now-playing-sheet.tsx';
import { Artwork, itemRoute, PlayPauseButton, PreviewBadge, UNKNOWN_ARTIST } from './player-bits.tsx';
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

/** The slots of the now-playing view that the full player opened from the mini bar shows too. */
export type MiniPlayerBarProps = Pick<NowPlayingPanelProps, 'lyrics' | 'comments'>;

/**
 * The one-row player above the tab bar of narrow windows. Shows nothing while no item is loaded.
 * "More controls" opens the full player (seek, previous, volume, the queue and the now-playing view)
 * as a full-height dialog; it closes when the window widens, as the bar itself goes.
 */
export function MiniPlayerBar({ lyrics, comments }: MiniPlayerBarProps) {
  const narrow = useMediaQuery(NARROW_QUERY);
  const track = usePlayerState((s) => s.currentTrack);
  const { skipNext } = usePlayerControls();
  const [fullOpen, setFullOpen] = useState(false);
  const closeFull = useCallback(() => setFullOpen(false), []);
  // The full player goes with the bar (nothing loaded, or a wider window) and stays closed after.
  const shown = !!track && narrow;
  const [wasShown, setWasShown] = useState(shown);
  if (shown !== wasShown) {
    setWasShown(shown);
    if (!shown) setFullOpen(false);
  }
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
      <PlayPauseButton className={styles.round} iconSize={18} />
      <button type="button" className={styles.round} aria-label="Next" onClick={skipNext}>
        <Icon name="player-skip-forward-filled" size={18} />
      </button>
      <button type="button" className={styles.round} aria-label="More controls" aria-haspopup="dialog" aria-expanded={fullOpen} onClick={() => setFullOpen(true)}>
        <Icon name="chevron-up" size={18} />
      </button>
      <ProgressLine />
      {fullOpen ? <NowPlayingSheet onClose={closeFull} lyrics={lyrics} comments={comments} /> : null}
    </section>
  );
}

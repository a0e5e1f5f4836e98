import { useState } from 'react';
import { Icon, type IconName } from '../core/kit/icon.tsx';
import { NARROW_QUERY, useMediaQuery } from '../core/kit/media.ts';
import { Slider } from '../core/kit/slider.tsx';
import { Artwork, PlayPauseButton, TitleLink, UNKNOWN_ARTIST } from './player-bits.tsx';
import { usePlayerClock, usePlayerControls, usePlayerState } from './player-provider.tsx';
import { QueuePopover } from './queue-popover.tsx';
import { timeText } from './time-text.ts';
import styles from './player-bar.module.css';

const KEY_SEEK_S = 5;
const KEY_VOLUME_STEP = 0.05;

/**
 * The full player bar along the bottom of wide windows. Shows nothing while no item is loaded, and
 * nothing in narrow windows, where the mini bar takes its place (its queue popover closes then).
 */
export function PlayerBar() {
  const narrow = useMediaQuery(NARROW_QUERY);
  const track = usePlayerState((s) => s.currentTrack);
  if (!track || narrow) return null;
  return <FullBar />;
}

function FullBar() {
  const track = usePlayerState((s) => s.currentTrack);
  const [queueOpen, setQueueOpen] = useState(false);
  if (!track) return null;
  return (
    <section className={styles.bar} aria-label="Player">
      <div className={styles.meta}>
        <Artwork url={track.artworkUrl} size={120} iconSize={22} className={styles.art} />
        <div className={styles.text}>
          <TitleLink item={track} />
          <span className={styles.artist}>{track.artistName || UNKNOWN_ARTIST}</span>
        </div>
      </div>
      <div className={styles.center}>
        <Controls />
        <SeekRow />
      </div>
      <div className={styles.right}>
        <div className={styles.queueAnchor}>
          <QueueButton open={queueOpen} onToggle={() => setQueueOpen((open) => !open)} />
          {queueOpen ? <QueuePopover onClose={() => setQueueOpen(false)} /> : null}
        </div>
        <VolumeGroup />
      </div>
    </section>
  );
}

/** "Queue": marked pressed while the queue shows. */
export function QueueButton({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <button type="button" className={styles.iconButton} aria-label="Queue" aria-pressed={open} data-active={open || undefined} onClick={onToggle}>
      <Icon name="list" size={20} />
    </button>
  );
}

/** Shuffle, previous, play/pause, next and repeat. */
export function Controls() {
  const shuffle = usePlayerState((s) => s.isShuffleEnabled);
  const repeat = usePlayerState((s) => s.repeatMode);
  const controls = usePlayerControls();
  return (
    <div className={styles.controls}>
      <button
        type="button"
        className={styles.iconButton}
        aria-label="Shuffle"
        aria-pressed={shuffle}
        data-active={shuffle || undefined}
        onClick={controls.toggleShuffle}
      >
        <Icon name="arrows-shuffle" size={18} />
      </button>
      <button type="button" className={styles.iconButton} aria-label="Previous" onClick={controls.skipPrevious}>
        <Icon name="player-skip-back-filled" size={20} />
      </button>
      <PlayPauseButton className={styles.playButton} iconSize={20} />
      <button type="button" className={styles.iconButton} aria-label="Next" onClick={controls.skipNext}>
        <Icon name="player-skip-forward-filled" size={20} />
      </button>
      <button
        type="button"
        className={styles.iconButton}
        aria-label={`Repeat ${repeat}`}
        data-active={repeat !== 'off' || undefined}
        onClick={controls.cycleRepeat}
      >
        <Icon name={repeat === 'one' ? 'repeat-once' : 'repeat'} size={18} />
      </button>
    </div>
  );
}

/** Elapsed time, the seek slider and the remaining time. Playback moves only when the pointer is released. */
export function SeekRow() {
  const currentTime = usePlayerClock((c) => c.currentTime);
  const duration = usePlayerClock((c) => c.duration);
  const progress = usePlayerClock((c) => c.progress);
  const { seek } = usePlayerControls();
  const [dragFraction, setDragFraction] = useState<number | null>(null);

  const shownPosition = dragFraction !== null ? dragFraction * duration : currentTime;
  const remaining = Math.max(0, duration - shownPosition);

  return (
    <div className={styles.seekRow}>
      <span className={styles.time}>{timeText(shownPosition)}</span>
      <Slider
        label="Seek"
        value={dragFraction ?? progress}
        onInput={setDragFraction}
        onCommit={(fraction) => {
          setDragFraction(null);
          seek(fraction);
        }}
        keyStep={duration > 0 ? KEY_SEEK_S / duration : 0}
        valueMax={Math.floor(duration)}
        valueNow={Math.floor(shownPosition)}
        valueText={`${timeText(shownPosition)} of ${timeText(duration)}`}
      />
      <span className={styles.time}>-{timeText(remaining)}</span>
    </div>
  );
}

function volumeIcon(volume: number): IconName {
  if (volume === 0) return 'volume-off';
  return volume < 0.4 ? 'volume-2' : 'volume';
}

/** The mute button and the volume slider; the volume follows the pointer live. */
export function VolumeGroup() {
  const volume = usePlayerState((s) => s.volume);
  const { setVolume, toggleMute } = usePlayerControls();
  return (
    <div className={styles.volume}>
      <button type="button" className={styles.iconButton} aria-label={volume === 0 ? 'Unmute' : 'Mute'} onClick={toggleMute}>
        <Icon name={volumeIcon(volume)} size={20} />
      </button>
      <Slider
        className={styles.volumeSlider}
        label="Volume"
        value={volume}
        onInput={(fraction) => setVolume(fraction, { preview: true })}
        onCommit={(fraction) => setVolume(fraction)}
        keyStep={KEY_VOLUME_STEP}
        keySnap={0.01}
        valueMax={100}
        valueNow={Math.round(volume * 100)}
      />
    </div>
  );
}

import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { Icon, type IconName } from '../core/kit/icon.tsx';
import { NARROW_QUERY, useMediaQuery } from '../core/kit/media.ts';
import { Artwork, TitleLink, UNKNOWN_ARTIST } from './player-bits.tsx';
import { usePlayerClock, usePlayerControls, usePlayerState } from './player-provider.tsx';
import { QueuePopover } from './queue-popover.tsx';
import { timeText } from './time-text.ts';
import styles from './player-bar.module.css';

const KEY_SEEK_S = 5;
const KEY_VOLUME_STEP = 0.05;

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

/** Share of the element's width at the pointer, clamped to 0..1; 0 for an element without width. */
export function pointerFraction(element: Element | null, clientX: number): number {
  if (!element) return 0;
  const rect = element.getBoundingClientRect();
  if (!rect.width) return 0;
  return clamp01((clientX - rect.left) / rect.width);
}

function releasePointer(event: PointerEvent<HTMLElement>): void {
  try {
    event.currentTarget.releasePointerCapture(event.pointerId);
  } catch {
    // The capture is already gone.
  }
}

function capturePointer(event: PointerEvent<HTMLElement>): void {
  try {
    event.currentTarget.setPointerCapture(event.pointerId);
  } catch {
    // Without capture the drag still follows moves over the slider.
  }
}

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
          <button
            type="button"
            className={styles.iconButton}
            aria-label="Queue"
            aria-pressed={queueOpen}
            data-active={queueOpen || undefined}
            onClick={() => setQueueOpen((open) => !open)}
          >
            <Icon name="list" size={20} />
          </button>
          {queueOpen ? <QueuePopover onClose={() => setQueueOpen(false)} /> : null}
        </div>
        <VolumeGroup />
      </div>
    </section>
  );
}

function Controls() {
  const canPlay = usePlayerState((s) => !!s.currentTrack?.previewUrl);
  const isPlaying = usePlayerState((s) => s.isPlaying);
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
      <button type="button" className={styles.playButton} aria-label={isPlaying ? 'Pause' : 'Play'} disabled={!canPlay} onClick={controls.togglePlay}>
        <Icon name={isPlaying ? 'player-pause-filled' : 'player-play-filled'} size={20} />
      </button>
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
  const sliderRef = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const [dragFraction, setDragFraction] = useState<number | null>(null);

  const shownPosition = dragFraction !== null ? dragFraction * duration : currentTime;
  const fill = dragFraction ?? progress;
  const remaining = Math.max(0, duration - shownPosition);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    dragging.current = true;
    capturePointer(event);
    setDragFraction(pointerFraction(sliderRef.current, event.clientX));
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current) setDragFraction(pointerFraction(sliderRef.current, event.clientX));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    dragging.current = false;
    const fraction = pointerFraction(sliderRef.current, event.clientX);
    setDragFraction(null);
    seek(fraction);
    releasePointer(event);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (duration <= 0) return;
    const step = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? KEY_SEEK_S : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -KEY_SEEK_S : 0;
    if (event.key === 'Home') seek(0);
    else if (event.key === 'End') seek(1);
    else if (step !== 0) seek((currentTime + step) / duration);
    else return;
    event.preventDefault();
  };

  return (
    <div className={styles.seekRow}>
      <span className={styles.time}>{timeText(shownPosition)}</span>
      <div
        ref={sliderRef}
        className={styles.slider}
        role="slider"
        tabIndex={0}
        aria-label="Seek"
        aria-valuemin={0}
        aria-valuemax={Math.floor(duration)}
        aria-valuenow={Math.floor(shownPosition)}
        aria-valuetext={`${timeText(shownPosition)} of ${timeText(duration)}`}
        data-dragging={dragFraction !== null || undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onKeyDown={onKeyDown}
      >
        <span className={styles.track}>
          <span className={styles.fill} style={{ width: `${fill * 100}%` }} />
        </span>
        <span className={styles.thumb} style={{ left: `${fill * 100}%` }} />
      </div>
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
  const sliderRef = useRef<HTMLDivElement>(null);
  const pressed = useRef(false);
  const [active, setActive] = useState(false);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    pressed.current = true;
    setActive(true);
    capturePointer(event);
    setVolume(pointerFraction(sliderRef.current, event.clientX));
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (pressed.current) setVolume(pointerFraction(sliderRef.current, event.clientX));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (!pressed.current) return;
    pressed.current = false;
    setActive(false);
    setVolume(pointerFraction(sliderRef.current, event.clientX));
    releasePointer(event);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? KEY_VOLUME_STEP : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -KEY_VOLUME_STEP : 0;
    if (event.key === 'Home') setVolume(0);
    else if (event.key === 'End') setVolume(1);
    else if (step !== 0) setVolume(Math.round((volume + step) * 100) / 100);
    else return;
    event.preventDefault();
  };

  return (
    <div className={styles.volume}>
      <button type="button" className={styles.iconButton} aria-label={volume === 0 ? 'Unmute' : 'Mute'} onClick={toggleMute}>
        <Icon name={volumeIcon(volume)} size={20} />
      </button>
      <div
        ref={sliderRef}
        className={styles.volumeSlider}
        role="slider"
        tabIndex={0}
        aria-label="Volume"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(volume * 100)}
        data-active={active || undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onKeyDown={onKeyDown}
      >
        <span className={styles.track}>
          <span className={styles.fill} style={{ width: `${volume * 100}%` }} />
        </span>
        <span className={styles.thumb} style={{ left: `${volume * 100}%` }} />
      </div>
    </div>
  );
}

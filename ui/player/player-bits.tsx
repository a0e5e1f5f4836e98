import { Link } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { songPath } from '../core/meta/paths.ts';
import type { PlayableItem } from './playable.ts';
import { usePlayerControls, usePlayerState } from './player-provider.tsx';
import styles from './player-bits.module.css';

export const UNKNOWN_ARTIST = 'Unknown artist';

/** Marks the outside catalogue's short previews. */
export function PreviewBadge({ item }: { item: Pick<PlayableItem, 'source'> }) {
  return item.source === 'apple_music' ? <span className={styles.badge}>PREVIEW</span> : null;
}

/** The cover at the size a display draws, or a music-note tile. */
export function Artwork({ url, size, iconSize, className }: { url: string | null; size: number; iconSize: number; className?: string }) {
  const src = sizedArtworkUrl(url, size);
  return (
    <span className={[styles.art, className].filter(Boolean).join(' ')}>
      {src ? <img src={src} alt="" loading="lazy" draggable={false} /> : <Icon name="music" size={iconSize} />}
    </span>
  );
}

export function itemRoute(item: Pick<PlayableItem, 'id' | 'source' | 'sourceId'>): string {
  return songPath(item.id, item.source, item.sourceId);
}

/** The title as a link to the track page, followed by the preview badge. */
export function TitleLink({ item, className }: { item: PlayableItem; className?: string }) {
  return (
    <span className={[styles.titleRow, className].filter(Boolean).join(' ')}>
      <Link className={styles.title} to={itemRoute(item)} title={item.name}>
        {item.name}
      </Link>
      <PreviewBadge item={item} />
    </span>
  );
}

/**
 * Play/pause of the current item ("Pause" while playing, "Play" otherwise; disabled for an item
 * without audio). While the engine waits for sound a ring named "Loading" turns around it.
 */
export function PlayPauseButton({ className, iconSize }: { className?: string; iconSize: number }) {
  const canPlay = usePlayerState((s) => !!s.currentTrack?.previewUrl);
  const isPlaying = usePlayerState((s) => s.isPlaying);
  const buffering = usePlayerState((s) => s.isBuffering);
  const { togglePlay } = usePlayerControls();
  return (
    <span className={styles.playWrap} data-buffering={buffering || undefined}>
      <button type="button" className={className} aria-label={isPlaying ? 'Pause' : 'Play'} disabled={!canPlay} onClick={togglePlay}>
        <Icon name={isPlaying ? 'player-pause-filled' : 'player-play-filled'} size={iconSize} />
      </button>
      {buffering ? <span className={styles.loadingRing} role="progressbar" aria-label="Loading" /> : null}
    </span>
  );
}

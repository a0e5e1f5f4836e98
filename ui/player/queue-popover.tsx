import { Artwork, UNKNOWN_ARTIST } from './player-bits.tsx';
import { usePlayerControls, usePlayerState } from './player-provider.tsx';
import styles from './queue-popover.module.css';

/** "3 songs · Album": the number of queued items and the session's label. */
export function queueSummary(count: number, source: string | null): string {
  const songs = `${count}${count === 1 ? ' song' : ' songs'}`;
  return source ? `${songs} · ${source}` : songs;
}

/** "Up Next": the upcoming items; a row plays its item at once and closes the popover. */
export function QueuePopover({ onClose }: { onClose: () => void }) {
  return <QueueList className={styles.popover} onPlayed={onClose} />;
}

/**
 * The head and rows of the queue, as a region named "Up Next"; `onPlayed` runs after a row's item
 * started. The popover floats it over the bar; the full player shows it in place.
 */
export function QueueList({ className, onPlayed }: { className?: string; onPlayed?: () => void }) {
  const queue = usePlayerState((s) => s.queue);
  const source = usePlayerState((s) => s.sessionSource);
  const { jumpToQueuedTrack } = usePlayerControls();
  return (
    <div className={[styles.queue, className].filter(Boolean).join(' ')} role="region" aria-label="Up Next">
      <div className={styles.head}>
        <h2 className={styles.heading}>Up Next</h2>
        <p className={styles.summary}>{queueSummary(queue.length, source)}</p>
      </div>
      {queue.length === 0 ? (
        <p className={styles.empty}>Nothing up next.</p>
      ) : (
        <ol className={styles.list}>
          {queue.map((item, index) => (
            <li key={`${index}-${item.id}`}>
              <button
                type="button"
                className={styles.row}
                onClick={() => {
                  jumpToQueuedTrack(index);
                  onPlayed?.();
                }}
              >
                <Artwork url={item.artworkUrl} size={80} iconSize={16} className={styles.art} />
                <span className={styles.text}>
                  <span className={styles.name}>{item.name}</span>
                  <span className={styles.artist}>{item.artistName || UNKNOWN_ARTIST}</span>
                </span>
              </button>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

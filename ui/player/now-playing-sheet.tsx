import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { Sheet } from '../core/kit/sheet.tsx';
import { NowPlaying, type NowPlayingPanelProps } from './now-playing-panel.tsx';
import { Controls, QueueButton, SeekRow, VolumeGroup } from './player-bar.tsx';
import { usePlayerState } from './player-provider.tsx';
import { QueueList } from './queue-popover.tsx';
import styles from './now-playing-sheet.module.css';

export interface NowPlayingSheetProps extends Pick<NowPlayingPanelProps, 'lyrics' | 'comments'> {
  onClose: () => void;
}

/**
 * The full player of narrow windows, opened from the mini bar: the now-playing view with seek,
 * the controls, volume and the queue, as a full-height dialog. The player's keyboard shortcuts
 * keep working inside it; following a link out of it (the title) closes it.
 */
export function NowPlayingSheet({ onClose, lyrics, comments }: NowPlayingSheetProps) {
  const track = usePlayerState((s) => s.currentTrack);
  const [queueOpen, setQueueOpen] = useState(false);
  const { pathname } = useLocation();
  const [openedAt] = useState(pathname);

  useEffect(() => {
    if (pathname !== openedAt) onClose();
  }, [pathname, openedAt, onClose]);

  if (!track) return null;
  const controls = (
    <div className={styles.controls}>
      <SeekRow />
      <Controls />
      <div className={styles.extras}>
        <QueueButton open={queueOpen} onToggle={() => setQueueOpen((open) => !open)} />
        <VolumeGroup />
      </div>
      {queueOpen ? <QueueList className={styles.queue} /> : null}
    </div>
  );
  return (
    <Sheet title="Now playing" onClose={onClose} closeButton passKeys className={styles.sheet}>
      <NowPlaying track={track} lyrics={lyrics} comments={comments} controls={controls} className={styles.content} />
    </Sheet>
  );
}

import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { usePlayerClock, type LyricsSlotProps } from '../player/index.ts';
import {
  LYRICS_FAILED,
  activeLine,
  displayText,
  followOffset,
  isPanelVisible,
  isVisibleMove,
  loadLyrics,
  lyricsPath,
  shownLines,
  songPreference,
  type LyricLine,
  type LyricsPreference,
} from './lyrics.ts';
import { useRecordLoad } from './record-load.ts';
import styles from './lyrics-panel.module.css';

/** The record has shown this long before the column's moves are animated, so the first placement jumps. */
const LIVE_AFTER_MS = 40;

/**
 * The lyrics of the velto track now playing, below its cover: the sung line kept in the middle of a
 * fixed viewport. Draws nothing at all while it has nothing to show.
 */
export function LyricsPanel({ trackId, trackName, artistName, hasLyrics }: LyricsSlotProps) {
  const { record: answer, loading, error } = useRecordLoad('lyrics', trackId, loadLyrics, LYRICS_FAILED);
  const record = answer?.record ?? null;
  const navigate = useNavigate();
  // The same list while the record stays, so the column is neither redrawn nor placed again.
  const lines = useMemo(() => shownLines(record), [record]);
  if (!isPanelVisible({ loading, error, record }, hasLyrics)) return null;

  let content;
  if (loading) content = <p className={styles.note}>Loading lyrics…</p>;
  else if (error) content = <p className={styles.note}>{error}</p>;
  else if (lines.length > 0) content = <FollowingLines key={trackId} lines={lines} preference={songPreference(record)} />;
  else if (record?.plainText)
    content = (
      <div className={styles.viewport} aria-live="polite">
        <p className={styles.plain}>{record.plainText}</p>
      </div>
    );
  else content = <p className={styles.note}>No lyrics text available.</p>;

  return (
    <section className={styles.panel} aria-label="Lyrics">
      <header className={styles.header}>
        <h2 className={styles.title}>Lyrics</h2>
        <button
          type="button"
          className={styles.expand}
          aria-label="Show all lyrics"
          onClick={() => navigate(lyricsPath(trackId), { state: { trackName: trackName || null, artistName: artistName || null } })}
        >
          <Icon name="arrows-maximize" size={16} />
        </button>
      </header>
      {content}
    </section>
  );
}

function FollowingLines({ lines, preference }: { lines: LyricLine[]; preference: LyricsPreference }) {
  // The index alone is selected, so a tick that keeps the line redraws nothing.
  const index = usePlayerClock((clock) => Math.max(activeLine(lines, clock.currentTime), 0));
  const viewportRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<HTMLDivElement>(null);
  const offset = useRef(0);
  const [live, setLive] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setLive(true), LIVE_AFTER_MS);
    return () => clearTimeout(timer);
  }, []);

  useLayoutEffect(() => {
    const viewport = viewportRef.current;
    const column = columnRef.current;
    if (!viewport || !column) return;
    const place = () => {
      const line = column.children[index] as HTMLElement | undefined;
      if (!line) return;
      const next = followOffset({
        lineTop: line.offsetTop,
        lineHeight: line.offsetHeight,
        viewportHeight: viewport.clientHeight,
        columnHeight: column.offsetHeight,
      });
      if (!isVisibleMove(offset.current, next)) return;
      offset.current = next;
      column.style.transform = `translateY(${-next}px)`;
    };
    place();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(place);
    observer.observe(viewport);
    observer.observe(column);
    return () => observer.disconnect();
  }, [index, lines, preference]);

  return (
    <div ref={viewportRef} className={styles.viewport} aria-live="polite">
      <div ref={columnRef} className={styles.column} data-live={live || undefined}>
        {lines.map((line, i) => (
          <Line key={i} line={line} preference={preference} state={i < index ? 'past' : i === index ? 'active' : 'future'} />
        ))}
      </div>
    </div>
  );
}

/** One line; a change of the sung line redraws only the two lines whose state changed. */
const Line = memo(function Line({ line, preference, state }: { line: LyricLine; preference: LyricsPreference; state: 'past' | 'active' | 'future' }) {
  return (
    <p className={styles.line} data-state={state}>
      {displayText(line, preference) || '\u00a0'}
    </p>
  );
});

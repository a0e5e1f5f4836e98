import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { useLocation, useParams } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { useGoBack } from '../core/shell/use-go-back.ts';
import { usePlayerClock, usePlayerControls, usePlayerState } from '../player/index.ts';
import {
  LYRICS_FAILED,
  activeLine,
  displayText,
  isTranslatable,
  loadLyrics,
  seekFraction,
  shownLines,
  type LyricLine,
  type LyricsPreference,
} from './lyrics.ts';
import { useRecordLoad } from './record-load.ts';
import styles from './lyrics-page.module.css';

/** After the user scrolls the list by hand, it returns to the sung line this long after the last move. */
export const BROWSE_RETURN_MS = 4000;

function navigationState(state: unknown): { trackName?: unknown; artistName?: unknown } {
  return typeof state === 'object' && state !== null ? (state as { trackName?: unknown; artistName?: unknown }) : {};
}

function reducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** "/tracks/:trackId/lyrics": the whole lyrics of a velto track; a tap on a line jumps there. */
export function LyricsScreen() {
  const { trackId = '' } = useParams();
  const location = useLocation();
  const current = usePlayerState((s) => (s.currentTrack && s.currentTrack.source === 'velto' && s.currentTrack.id === trackId ? s.currentTrack : null));
  const { record: answer, loading, error } = useRecordLoad('lyrics', trackId, loadLyrics, LYRICS_FAILED);
  const back = useGoBack(paths.home);
  const [translation, setTranslation] = useState({ trackId, on: false });
  // Translation is off after every load.
  if (translation.trackId !== trackId || (loading && translation.on)) setTranslation({ trackId, on: false });
  const translated = translation.trackId === trackId && translation.on;

  const given = navigationState(location.state);
  const name = (typeof given.trackName === 'string' && given.trackName) || current?.name || 'Track';
  const artist = 'artistName' in given ? (typeof given.artistName === 'string' ? given.artistName : null) : (current?.artistName ?? null);

  const record = answer?.record ?? null;
  const translatable = isTranslatable(record);
  const preference: LyricsPreference = translatable && !translated ? 'song' : 'english';
  // The same list while the record stays, so a redraw of the page does not place the list again.
  const lines = useMemo(() => shownLines(record), [record]);

  let content;
  if (loading) content = <p className={styles.note}>Loading lyrics…</p>;
  else if (error) content = <p className={styles.note}>{error}</p>;
  else if (!record) content = <p className={styles.note}>No lyrics available</p>;
  else if (lines.length > 0) content = <LineList lines={lines} preference={preference} playing={current !== null} />;
  else if (record.plainText) content = <p className={styles.plain}>{record.plainText}</p>;
  else content = <p className={styles.note}>No lyrics text available.</p>;

  return (
    <div className={styles.page}>
      <PageMeta title={`Lyrics · ${name} · Velto Music`} />
      <header className={styles.header}>
        <button type="button" className="btn btn-text" onClick={back}>
          <Icon name="chevron-left" size={20} />
          Back
        </button>
        <div className={styles.heading}>
          <h1 className={styles.title}>Lyrics</h1>
          <p className={styles.sub}>{artist ? `${name} · ${artist}` : name}</p>
        </div>
        {translatable && !loading ? (
          <button
            type="button"
            className={`btn ${styles.toggle}`}
            data-on={translated || undefined}
            aria-pressed={translated}
            onClick={() => setTranslation({ trackId, on: !translated })}
          >
            <Icon name="language" size={18} />
            {translated ? 'Original' : 'Translate'}
          </button>
        ) : null}
      </header>
      {content}
    </div>
  );
}

function LineList({ lines, preference, playing }: { lines: LyricLine[]; preference: LyricsPreference; playing: boolean }) {
  const index = usePlayerClock((clock) => activeLine(lines, playing ? clock.currentTime : 0));
  const duration = usePlayerClock((clock) => (playing ? clock.duration : 0));
  const { seek } = usePlayerControls();
  const listRef = useRef<HTMLOListElement>(null);
  const browsing = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const placed = useRef(false);
  const indexRef = useRef(index);
  indexRef.current = index;

  const centre = (smooth: boolean) => {
    const list = listRef.current;
    const line = list?.querySelector<HTMLElement>(`[data-index="${indexRef.current}"]`);
    if (!list || !line) return;
    const top = line.offsetTop + line.offsetHeight / 2 - list.clientHeight / 2;
    if (typeof list.scrollTo === 'function') list.scrollTo({ top, behavior: smooth && !reducedMotion() ? 'smooth' : 'auto' });
    else list.scrollTop = top;
  };

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const browse = () => {
    browsing.current = true;
    stopTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      browsing.current = false;
      centre(true);
    }, BROWSE_RETURN_MS);
  };

  useEffect(() => stopTimer, []);

  useLayoutEffect(() => {
    if (browsing.current) return;
    // The first placement on opening is immediate.
    centre(placed.current);
    placed.current = true;
  }, [index, lines]);

  const onPointerDown = (event: PointerEvent) => {
    if (event.pointerType === 'touch' || event.pointerType === 'pen') browse();
  };

  const tap = (line: LyricLine) => {
    const fraction = seekFraction(line, duration);
    if (fraction === null) return;
    seek(fraction);
    browsing.current = false;
    stopTimer();
  };
  // The lines get handlers that never change (they call the latest ones), so a change of the sung
  // line redraws only the two lines whose mark changed.
  const latest = useRef({ tap, browse });
  latest.current = { tap, browse };
  const [handlers] = useState(() => ({
    tap: (line: LyricLine) => latest.current.tap(line),
    browse: () => latest.current.browse(),
  }));

  return (
    <ol ref={listRef} className={styles.list} aria-label="Lyrics" onWheel={browse} onTouchMove={browse} onPointerDown={onPointerDown}>
      {lines.map((line, i) => (
        <Line key={i} index={i} line={line} preference={preference} active={i === index} onTap={handlers.tap} onBrowse={handlers.browse} />
      ))}
    </ol>
  );
}

interface LineProps {
  index: number;
  line: LyricLine;
  preference: LyricsPreference;
  active: boolean;
  onTap: (line: LyricLine) => void;
  onBrowse: () => void;
}

const Line = memo(function Line({ index, line, preference, active, onTap, onBrowse }: LineProps) {
  const text = displayText(line, preference);
  return (
    <li data-index={index} className={styles.item}>
      {text ? (
        <button type="button" className={styles.line} data-active={active || undefined} onClick={() => onTap(line)} onFocus={(event) => event.currentTarget.matches(':focus-visible') && onBrowse()}>
          {text}
        </button>
      ) : null}
    </li>
  );
});

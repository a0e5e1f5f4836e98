// The frame the album, artist and release pages share: the backdrop, the back bar, the hero and the song rows.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { Icon, type IconName } from '../core/kit/icon.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { paths } from '../core/meta/paths.ts';
import { useGoBack } from '../core/shell/use-go-back.ts';
import { usePlayerState } from '../player/index.ts';
import { AmbientBackdrop } from './ambient-backdrop.tsx';
import type { PageMetaFields } from './music-pages.ts';
import styles from './music-page.module.css';

export interface MusicPageProps {
  meta: PageMetaFields | null;
  /** The page's fallback title while nothing is held ("Album · Velto Music"). */
  fallbackTitle: string;
  loading: boolean;
  loadingText: string;
  error: string | null;
  /** The content, when a record is held. */
  children: ReactNode;
  hasRecord: boolean;
}

/** Back bar, then the loading text, the error (above a record still held) or the content. */
export function MusicPage({ meta, fallbackTitle, loading, loadingText, error, children, hasRecord }: MusicPageProps) {
  const back = useGoBack(paths.home);
  return (
    <article className={styles.page}>
      {meta ? <PageMeta {...meta} /> : <PageMeta title={fallbackTitle} />}
      <AmbientBackdrop imageUrl={!loading && hasRecord ? (meta?.image ?? null) : null} />
      <div className={styles.content}>
        <div className={styles.topBar}>
          <button type="button" className="btn btn-text" onClick={back}>
            <Icon name="chevron-left" size={20} />
            Back
          </button>
        </div>
        {loading ? (
          <p className={styles.status} role="status">
            {loadingText}
          </p>
        ) : (
          <>
            {error ? (
              <p className={styles.error} role="alert">
                {error}
              </p>
            ) : null}
            {hasRecord ? children : null}
          </>
        )}
      </div>
    </article>
  );
}

export interface HeroProps {
  artworkUrl: string | null;
  round?: boolean;
  title: string;
  subtitle?: ReactNode;
  meta?: string;
  children?: ReactNode;
}

export function Hero({ artworkUrl, round = false, title, subtitle, meta, children }: HeroProps) {
  return (
    <header className={styles.hero}>
      <div className={styles.artwork} data-round={round || undefined}>
        {artworkUrl ? <img src={artworkUrl} alt="" /> : <Icon name={round ? 'user' : 'music'} size={56} />}
      </div>
      <div className={styles.details}>
        <h1 className={styles.title}>{title}</h1>
        {subtitle ? <p className={styles.subtitle}>{subtitle}</p> : null}
        {meta ? <p className={styles.meta}>{meta}</p> : null}
        <div className={styles.actions}>{children}</div>
      </div>
    </header>
  );
}

export function PlayButton({ disabled, onPlay }: { disabled: boolean; onPlay: () => void }) {
  return (
    <button type="button" className={`btn btn-primary ${styles.play}`} disabled={disabled} onClick={onPlay}>
      <Icon name="player-play-filled" size={18} />
      Play
    </button>
  );
}

/** A labelled toggle whose state shows in its icon, a lighter background and `aria-pressed`. */
export function MarkButton({ label, on, icon, onIcon, onToggle }: { label: string; on: boolean; icon: IconName; onIcon: IconName; onToggle: () => void }) {
  return (
    <button type="button" className={`btn ${styles.mark}`} aria-pressed={on} data-on={on || undefined} onClick={onToggle}>
      <Icon name={on ? onIcon : icon} size={18} />
      {label}
    </button>
  );
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className={styles.sectionTitle}>{children}</h2>;
}

export interface SongRow {
  /** The player item id of the song, to mark the one now playing. */
  playId: string;
  to: string;
  imageUrl: string | null;
  title: string;
  subtitle?: string | null;
}

/** Numbered song rows; the song now playing shows in the accent colour. */
export function SongRows({ rows, label }: { rows: SongRow[]; label: string }) {
  const playingId = usePlayerState((s) => s.currentTrack?.id ?? null);
  return (
    <ol className={styles.rows} aria-label={label}>
      {rows.map((row, index) => (
        <li key={`${row.playId}:${index}`}>
          <Link className={styles.row} to={row.to} data-playing={row.playId === playingId || undefined}>
            <span className={styles.position}>{index + 1}</span>
            <span className={styles.thumb}>{row.imageUrl ? <img src={row.imageUrl} alt="" loading="lazy" /> : '♪'}</span>
            <span className={styles.text}>
              <span className={styles.rowTitle}>{row.title}</span>
              {row.subtitle ? <span className={styles.rowSubtitle}>{row.subtitle}</span> : null}
            </span>
            <span className={styles.trailing} />
          </Link>
        </li>
      ))}
    </ol>
  );
}

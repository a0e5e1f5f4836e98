import { useId, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import type { LibraryFilter } from './apple-music-store.ts';
import styles from './apple-music.module.css';
import parts from './catalog-parts.module.css';

export interface LibrarySubPageProps {
  title: string;
  /** The window's title. */
  metaTitle: string;
  /** Where Back goes. */
  back: string;
  children: ReactNode;
}

/** A library sub-page (add tracks, Apple Music browse and search): Back, the title, then the page's own content. */
export function LibrarySubPage({ title, metaTitle, back, children }: LibrarySubPageProps) {
  const navigate = useNavigate();
  const headingId = useId();
  return (
    <section className={parts.page} aria-labelledby={headingId}>
      <PageMeta title={metaTitle} />
      <header className={parts.pageHeader}>
        <button type="button" className="btn btn-text" onClick={() => navigate(back)}>
          <Icon name="chevron-left" size={20} />
          Back
        </button>
        <h1 id={headingId} className={parts.pageTitle}>
          {title}
        </h1>
      </header>
      {children}
    </section>
  );
}

const FALLBACK_NAME: Record<LibraryFilter, string> = { songs: 'Song', albums: 'Album', artists: 'Artist' };

export interface OutsideRowProps {
  kind: LibraryFilter;
  to: string;
  /** The picture slot, drawn with `pictureClass`. */
  picture: (pictureClass: string | undefined) => ReactNode;
  name: string | null;
  artistName: string | null;
}

/** A song, album or artist of Apple Music in a list: its picture, its name and, under it, its artist (or "Artist"). */
export function OutsideRow({ kind, to, picture, name, artistName }: OutsideRowProps) {
  const sub = kind === 'artists' ? 'Artist' : artistName;
  return (
    <li>
      <Link to={to} className={styles.row}>
        {picture(styles.rowArt)}
        <span className={styles.rowText}>
          <span className={styles.rowName}>{name || FALLBACK_NAME[kind]}</span>
          {sub ? <span className={styles.rowSub}>{sub}</span> : null}
        </span>
      </Link>
    </li>
  );
}

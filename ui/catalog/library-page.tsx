import { useRef, useState } from 'react';
import { useDismiss } from '../core/kit/use-dismiss.ts';
import { Icon } from '../core/kit/icon.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { readLibraryTab, writeLibraryTab, type LibraryTab } from '../core/stores/shell-layout.ts';
import { AppleMusicTab } from './apple-music-tab.tsx';
import { YourLibraryTab } from './playlist-lists.tsx';
import styles from './library-page.module.css';

const TABS: ReadonlyArray<{ key: LibraryTab; label: string }> = [
  { key: 'your', label: 'Your Library' },
  { key: 'apple', label: 'Apple Music' },
];

/** "/library": the user's playlists or Apple Music, chosen from a drop-down that is remembered across restarts. */
export function LibraryPage() {
  const [tab, setTab] = useState<LibraryTab>(readLibraryTab);
  const [open, setOpen] = useState(false);
  const pickerRef = useRef<HTMLDivElement>(null);

  useDismiss(open, pickerRef, () => setOpen(false));

  const choose = (next: LibraryTab) => {
    setTab(next);
    writeLibraryTab(next);
    setOpen(false);
  };
  const current = TABS.find((t) => t.key === tab) ?? TABS[0]!;

  return (
    <section className={styles.page} aria-labelledby="library-title">
      <PageMeta title="Library · Velto Music" />
      <header className={styles.header}>
        <h1 id="library-title" className={styles.title}>
          Library
        </h1>
        <div ref={pickerRef} className={styles.picker}>
          <button type="button" className={styles.tabButton} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
            {current.label}
            <Icon name="selector" size={16} />
          </button>
          {open ? (
            <div className={styles.dropdown} role="menu" aria-label="Library tabs">
              {TABS.map((t) => (
                <button
                  key={t.key}
                  type="button"
                  role="menuitemradio"
                  aria-checked={t.key === tab}
                  className={styles.option}
                  data-current={t.key === tab || undefined}
                  onClick={() => choose(t.key)}
                >
                  {t.label}
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </header>
      {tab === 'apple' ? <AppleMusicTab /> : <YourLibraryTab />}
    </section>
  );
}

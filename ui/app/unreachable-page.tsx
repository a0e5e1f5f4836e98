import { useState } from 'react';
import { Icon } from '../core/kit/icon.tsx';
import { BrandMark } from '../core/meta/brand-mark.tsx';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { useSession } from '../core/session/session.tsx';
import styles from '../core/errors/error-page.module.css';

/**
 * Shown instead of the app while the service cannot be reached at start. Nobody is signed out for
 * it: "Try again" asks the service again and, once it answers, the app opens where it was.
 */
export function UnreachablePage() {
  const { refresh } = useSession();
  const [trying, setTrying] = useState(false);
  const tryAgain = async () => {
    setTrying(true);
    try {
      await refresh();
    } finally {
      setTrying(false);
    }
  };
  return (
    <div className={styles.page}>
      <PageMeta title="Can't reach Velto Music · Velto Music" />
      <header className={styles.header}>
        <BrandMark />
      </header>
      <main className={styles.main}>
        <section className={styles.card} aria-labelledby="unreachable-heading">
          <span className={styles.badge}>
            <Icon name="alert-circle" size={28} />
          </span>
          <h1 id="unreachable-heading" className={styles.heading}>
            Can't reach Velto Music
          </h1>
          <p className={styles.text}>Check your internet connection and try again. You stay signed in.</p>
          <div className={styles.actions}>
            <button type="button" className="btn btn-primary" disabled={trying} aria-busy={trying || undefined} onClick={() => void tryAgain()}>
              <Icon name="refresh" size={18} />
              Try again
            </button>
          </div>
        </section>
      </main>
    </div>
  );
}

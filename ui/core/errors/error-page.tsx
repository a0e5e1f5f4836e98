import { useState } from 'react';
import { Icon } from '../kit/icon.tsx';
import { BrandMark } from '../meta/brand-mark.tsx';
import { PageMeta } from '../meta/page-meta.tsx';
import { useSession } from '../session/session.tsx';
import { CrashReportSheet } from './report-sheet.tsx';
import styles from './error-page.module.css';
import { paths } from '../meta/paths.ts';

export interface ErrorPageProps {
  error: unknown;
}

/** Full page shown after a screen failed to draw. Leaving it takes a full document load. */
export function ErrorPage({ error }: ErrorPageProps) {
  const session = useSession();
  const signedIn = session.status === 'signedIn' && session.user !== null;
  const homeTarget = signedIn ? paths.home : paths.landing;
  const [reportOpen, setReportOpen] = useState(false);

  return (
    <div className={styles.page}>
      <PageMeta title="Something went wrong · Velto Music" />
      <header className={styles.header}>
        <BrandMark to={homeTarget} reloadDocument />
      </header>
      <main className={styles.main}>
        <section className={styles.card} aria-labelledby="crash-heading">
          <span className={styles.badge}>
            <Icon name="alert-triangle" size={28} />
          </span>
          <p className={styles.kicker}>Unexpected error</p>
          <h1 id="crash-heading" className={styles.heading}>
            Something went wrong
          </h1>
          <p className={styles.text}>
            This page hit a snag. Refresh to try again, or tell us what you were doing so we can fix it.
          </p>
          <div className={styles.actions}>
            <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
              <Icon name="refresh" size={18} />
              Refresh page
            </button>
            <button type="button" className="btn btn-ghost" onClick={() => setReportOpen(true)}>
              <Icon name="message-report" size={18} />
              Send feedback
            </button>
            <button type="button" className="btn btn-soft" onClick={() => window.location.assign(homeTarget)}>
              <Icon name="home-2" size={18} />
              Go home
            </button>
          </div>
          <p className={styles.hint}>{signedIn ? 'Your session is still active.' : 'Head home to log in or sign up.'}</p>
        </section>
      </main>
      {reportOpen ? (
        <CrashReportSheet error={error} userId={signedIn ? session.user!.id : null} onClose={() => setReportOpen(false)} />
      ) : null}
    </div>
  );
}

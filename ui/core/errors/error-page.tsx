import { useId, useState, type ReactNode } from 'react';
import { Icon, type IconName } from '../kit/icon.tsx';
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
    <ProblemPage
      title="Something went wrong"
      icon="alert-triangle"
      kicker="Unexpected error"
      brand={<BrandMark to={homeTarget} reloadDocument />}
      text="This page hit a snag. Refresh to try again, or tell us what you were doing so we can fix it."
      actions={
        <>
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
        </>
      }
      hint={signedIn ? 'Your session is still active.' : 'Head home to log in or sign up.'}
    >
      {reportOpen ? (
        <CrashReportSheet error={error} userId={signedIn ? session.user!.id : null} onClose={() => setReportOpen(false)} />
      ) : null}
    </ProblemPage>
  );
}

export interface ProblemPageProps {
  /** The heading, and the window title before " · Velto Music". */
  title: string;
  icon: IconName;
  kicker?: string;
  brand?: ReactNode;
  text: string;
  actions: ReactNode;
  hint?: string;
  /** Drawn after the page's frame (a sheet it opens). */
  children?: ReactNode;
}

/** The full page that stands in for the app when something is wrong: the brand, a card with a badge, what happened and what to do. */
export function ProblemPage({ title, icon, kicker, brand, text, actions, hint, children }: ProblemPageProps) {
  const headingId = useId();
  return (
    <div className={styles.page}>
      <PageMeta title={`${title} · Velto Music`} />
      <header className={styles.header}>{brand ?? <BrandMark />}</header>
      <main className={styles.main}>
        <section className={styles.card} aria-labelledby={headingId}>
          <span className={styles.badge}>
            <Icon name={icon} size={28} />
          </span>
          {kicker ? <p className={styles.kicker}>{kicker}</p> : null}
          <h1 id={headingId} className={styles.heading}>
            {title}
          </h1>
          <p className={styles.text}>{text}</p>
          <div className={styles.actions}>{actions}</div>
          {hint ? <p className={styles.hint}>{hint}</p> : null}
        </section>
      </main>
      {children}
    </div>
  );
}

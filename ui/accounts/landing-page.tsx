import { Link } from 'react-router';
import { BrandMark, PageMeta } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import styles from './landing-page.module.css';
import { paths } from '../core/meta/paths.ts';

/** The public front page at "/": the hero picture, the promise and the ways in. */
export function LandingPage() {
  const { status } = useSession();
  const signedIn = status === 'signedIn';
  return (
    <div className={styles.page}>
      <PageMeta title="Velto Music" />
      <img className={styles.hero} src="/landing/hero.jpeg" alt="" fetchPriority="high" decoding="async" />
      <div className={styles.shade} aria-hidden="true" />
      <header className={styles.header}>
        <BrandMark to={paths.landing} light />
        <nav className={styles.headerActions} aria-label="Account">
          {signedIn ? (
            <Link key="open" to={paths.home} className="btn btn-primary">
              Open app
            </Link>
          ) : (
            <>
              <Link key="login" to={paths.login} className={`btn btn-ghost ${styles.headerLogin}`}>
                Log in
              </Link>
              <Link key="start" to={paths.signup} className="btn btn-primary">
                Get started
              </Link>
            </>
          )}
        </nav>
      </header>
      <main className={styles.cta}>
        <h1 className={styles.heading}>Discover Underground Music</h1>
        <p className={styles.line}>Find the artists people will talk about later.</p>
        <div className={styles.row}>
          {signedIn ? (
            <Link key="open" to={paths.home} className={`btn btn-primary ${styles.big}`}>
              Open App
            </Link>
          ) : (
            <>
              <Link key="start" to={paths.signup} className={`btn btn-primary ${styles.big}`}>
                Get Started
              </Link>
              <Link key="login" to={paths.login} className={`btn btn-text ${styles.textLink}`}>
                I already have an account
              </Link>
            </>
          )}
        </div>
      </main>
    </div>
  );
}

import { Link } from 'react-router';
import styles from './brand-mark.module.css';

export interface BrandMarkProps {
  /** Link target; `null` draws a plain block. */
  to?: string | null;
  /** Forces the wordmark into the main text colour (over pictures). */
  light?: boolean;
  /** Follow the link with a full document load instead of an in-app navigation. */
  reloadDocument?: boolean;
  className?: string;
}

/** The logo and the wordmark "Velto Music." */
export function BrandMark({ to = '/', light = false, reloadDocument = false, className }: BrandMarkProps) {
  const classes = [styles.brand, light ? styles.light : '', to !== null ? styles.link : '', className]
    .filter(Boolean)
    .join(' ');
  const content = (
    <>
      <img className={styles.logo} src="/brand/logo.png" alt="" width={40} height={40} />
      <span className={styles.word}>
        Velto Music<span className={styles.dot}>.</span>
      </span>
    </>
  );
  if (to === null) return <div className={classes}>{content}</div>;
  return (
    <Link to={to} className={classes} aria-label="Velto Music" reloadDocument={reloadDocument}>
      {content}
    </Link>
  );
}

import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { Icon } from '../core/kit/index.ts';
import styles from './flow-bar.module.css';

export interface FlowBarProps {
  /** Shows the back button when set. */
  onBack?: () => void;
  /** Shows "Cancel", leading here, when set. */
  cancelTo?: string;
  /** What stands between the two sides. */
  children?: ReactNode;
}

/** The bar above an account flow (sign-up, password reset): back, anything between, cancel. */
export function FlowBar({ onBack, cancelTo, children }: FlowBarProps) {
  return (
    <header className={styles.bar}>
      <div className={styles.side}>
        {onBack ? (
          <button type="button" className={styles.back} aria-label="Back" onClick={onBack}>
            <Icon name="chevron-left" size={22} />
          </button>
        ) : null}
      </div>
      {children}
      <div className={`${styles.side} ${styles.sideEnd}`}>
        {cancelTo ? (
          <Link to={cancelTo} className={styles.cancel}>
            Cancel
          </Link>
        ) : null}
      </div>
    </header>
  );
}

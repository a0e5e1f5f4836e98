import { AccountMenu } from './account-menu.tsx';
import { Clock } from './clock.tsx';
import styles from './rail-placeholder.module.css';

/** The right column until the now-playing panel arrives: the clock and the account menu, top right. */
export function RailPlaceholder() {
  return (
    <div className={styles.rail}>
      <div className={styles.top}>
        <Clock />
        <AccountMenu size="inline" />
      </div>
    </div>
  );
}

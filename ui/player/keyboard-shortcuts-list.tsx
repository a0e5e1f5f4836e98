import { KEYBOARD_SHORTCUTS } from './keyboard-shortcuts.ts';
import styles from './keyboard-shortcuts-list.module.css';

/** The player's keyboard shortcuts, for the settings screen. */
export function KeyboardShortcutsList() {
  return (
    <dl className={styles.list} aria-label="Keyboard shortcuts">
      {KEYBOARD_SHORTCUTS.map(({ keys, action }) => (
        <div key={keys} className={styles.row}>
          <dt className={styles.keys}>
            <kbd>{keys}</kbd>
          </dt>
          <dd className={styles.action}>{action}</dd>
        </div>
      ))}
    </dl>
  );
}

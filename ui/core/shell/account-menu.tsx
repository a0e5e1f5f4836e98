import { useId, useRef, useState } from 'react';
import { useDismiss } from '../kit/use-dismiss.ts';
import { Link } from 'react-router';
import { useSession } from '../session/session.tsx';
import { Avatar } from '../kit/avatar.tsx';
import { Icon } from '../kit/icon.tsx';
import { textOrNull } from '../lib/fields.ts';
import menuItem from '../kit/menu-item.module.css';
import styles from './account-menu.module.css';
import { paths } from '../meta/paths.ts';

export interface AccountMenuProps {
  avatarUrl?: string | null;
  displayName?: string | null;
  username?: string | null;
  placement?: 'down' | 'up';
  /** Which edge of the button the menu lines up with: "end" opens leftwards, "start" rightwards. */
  align?: 'start' | 'end';
  size?: 'default' | 'inline';
  /**
   * What the button shows: the account's picture (or its first letter), or a settings glyph where
   * the picture already stands beside it (the navigation, whose Profile tab shows it).
   */
  trigger?: 'picture' | 'glyph';
  className?: string;
}

/** The round picture button with the account's drop-down: profile, settings and log-out. */
export function AccountMenu({ avatarUrl, displayName, username, placement = 'down', align = 'end', size = 'default', trigger = 'picture', className }: AccountMenuProps) {
  const { user, logout } = useSession();
  const [open, setOpen] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const menuId = useId();

  // The own profile arrives as the service sent it: only text is drawn, anything else reads as absent.
  const name = textOrNull(displayName);
  const handle = textOrNull(username);
  const email = textOrNull(user?.email) || null;
  const picture = (typeof avatarUrl === 'string' && avatarUrl) || (typeof user?.avatarUrl === 'string' && user.avatarUrl) || null;
  const letter = (handle?.[0] ?? email?.[0] ?? '?').toUpperCase();
  const heading = name || handle || email || 'Account';

  useDismiss(open, rootRef, () => setOpen(false));

  const onLogout = async () => {
    setLoggingOut(true);
    try {
      await logout();
    } finally {
      setLoggingOut(false);
      setOpen(false);
    }
  };

  return (
    <div ref={rootRef} className={[styles.root, className].filter(Boolean).join(' ')} data-size={size}>
      <button
        type="button"
        className={styles.trigger}
        data-trigger={trigger}
        aria-label="Account menu"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((value) => !value)}
      >
        {trigger === 'glyph' ? (
          <Icon name="settings" size={20} />
        ) : (
          <Avatar className={styles.picture} url={picture} fallback={<span className={styles.letter}>{letter}</span>} />
        )}
      </button>
      {open ? (
        <div id={menuId} className={styles.menu} data-placement={placement} data-align={align} role="menu" aria-label="Account">
          <div className={styles.header}>
            <span className={styles.name}>{heading}</span>
            {email ? <span className={styles.email}>{email}</span> : null}
          </div>
          <Link role="menuitem" className={menuItem.item} to={paths.me} onClick={() => setOpen(false)}>
            Profile
          </Link>
          <Link role="menuitem" className={menuItem.item} to={paths.settings} onClick={() => setOpen(false)}>
            Settings
          </Link>
          <div className={styles.separator} role="separator" />
          <button
            type="button"
            role="menuitem"
            className={`${menuItem.item} ${menuItem.danger}`}
            disabled={loggingOut}
            onClick={() => void onLogout()}
          >
            {loggingOut ? 'Logging out…' : 'Log out'}
          </button>
        </div>
      ) : null}
    </div>
  );
}

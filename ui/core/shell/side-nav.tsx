import { useLayoutEffect, useRef, type ComponentType } from 'react';
import { Link, NavLink } from 'react-router';
import { Icon, type IconName } from '../kit/icon.tsx';
import { Tooltip } from '../kit/tooltip.tsx';
import { BrandMark } from '../meta/brand-mark.tsx';
import { useSession } from '../session/session.tsx';
import { useUiPrefs } from '../stores/ui-prefs.ts';
import { clampTopHeight, isCompactNav, useShellLayout, useShellLayoutStore } from './layout-store.ts';
import { ResizeHandle } from './resize-handle.tsx';
import styles from './side-nav.module.css';
import { paths } from '../meta/paths.ts';

interface NavEntry {
  label: string;
  to: string;
  icon: IconName;
}

export const navEntries: readonly NavEntry[] = [
  { label: 'Home', to: paths.home, icon: 'home' },
  { label: 'Discover', to: paths.discover, icon: 'brand-safari' },
  { label: 'Library', to: paths.library, icon: 'library' },
  { label: 'Messages', to: paths.inbox, icon: 'inbox' },
  { label: 'Profile', to: paths.me, icon: 'user-circle' },
];

export interface LibraryPanelProps {
  compact: boolean;
}

/** The left column: brand, main links, the divider and the library panel; a tab bar in narrow windows. */
export function SideNav({ className, LibraryPanel }: { className?: string; LibraryPanel?: ComponentType<LibraryPanelProps> }) {
  const store = useShellLayoutStore();
  const compact = useShellLayout((state) => isCompactNav(state.navWidth));
  const locked = useUiPrefs((state) => state.layoutLocked);
  const { user } = useSession();
  const navRef = useRef<HTMLElement>(null);
  const topRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const naturalHeight = () => innerRef.current?.offsetHeight ?? 0;

  // The top block's height is written straight to the element while dragging.
  useLayoutEffect(() => {
    const apply = (height: number | null) => {
      if (topRef.current) topRef.current.style.height = height === null ? '' : `${height}px`;
    };
    apply(store.getState().sideTopHeight);
    return store.subscribe((state, previous) => {
      if (state.sideTopHeight !== previous.sideTopHeight) apply(state.sideTopHeight);
    });
  }, [store]);

  // A stored height must still fit the logo and links (they change size with the compact look).
  useLayoutEffect(() => {
    const minimum = naturalHeight();
    const height = store.getState().sideTopHeight;
    if (height !== null && height < minimum) store.getState().setSideTopHeight(minimum);
  }, [compact, store]);

  const avatarUrl = typeof user?.avatarUrl === 'string' && user.avatarUrl ? user.avatarUrl : null;

  return (
    <nav ref={navRef} className={[styles.nav, className].filter(Boolean).join(' ')} data-compact={compact || undefined} aria-label="Main">
      <div ref={topRef} className={styles.top}>
        <div ref={innerRef} className={styles.topInner}>
          <div className={styles.brand}>
            {compact ? (
              <Link to={paths.home} className={styles.logoOnly} aria-label="Velto Music">
                <img src="/brand/logo.png" alt="" width={36} height={36} />
              </Link>
            ) : (
              <BrandMark to={paths.home} />
            )}
          </div>
          <ul className={styles.links}>
            {navEntries.map((entry) => (
              <li key={entry.to}>
                <NavLink to={entry.to} className={({ isActive }) => [styles.link, isActive ? styles.active : ''].join(' ')} aria-label={entry.label}>
                  {entry.to === '/me' && avatarUrl ? (
                    <img className={styles.avatar} src={avatarUrl} alt="" />
                  ) : (
                    <Icon name={entry.icon} size={24} className={styles.icon} />
                  )}
                  <span className={styles.label}>{entry.label}</span>
                  {compact ? <Tooltip label={entry.label} /> : null}
                </NavLink>
              </li>
            ))}
          </ul>
        </div>
      </div>
      <ResizeHandle
        className={styles.divider}
        label="Resize library"
        orientation="horizontal"
        disabled={locked}
        onDragStart={() => {
          if (store.getState().sideTopHeight === null) store.getState().setSideTopHeight(naturalHeight());
        }}
        onDrag={(event) => {
          const nav = navRef.current;
          if (!nav) return;
          const rect = nav.getBoundingClientRect();
          store.getState().setSideTopHeight(clampTopHeight(event.clientY - rect.top, naturalHeight(), rect.height));
        }}
      />
      <div className={styles.library}>
        {LibraryPanel ? <LibraryPanel compact={compact} /> : null}
      </div>
    </nav>
  );
}

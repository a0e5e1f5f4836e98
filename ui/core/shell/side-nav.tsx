import { useLayoutEffect, useRef, useState, type ComponentType, type ReactNode, type RefObject } from 'react';
import { Link, NavLink } from 'react-router';
import { Avatar } from '../kit/avatar.tsx';
import { Icon, type IconName } from '../kit/icon.tsx';
import { Tooltip } from '../kit/tooltip.tsx';
import { BrandMark } from '../meta/brand-mark.tsx';
import { useSession } from '../session/session.tsx';
import { useUiPrefs } from '../stores/ui-prefs.ts';
import { clampTopHeight, isCompactNav, LIBRARY_MIN_HEIGHT, useShellLayout, useShellLayoutStore } from './layout-store.ts';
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

/** A count shown on a navigation link, with the words assistive technology hears for it. */
export interface NavBadge {
  text: string;
  description: string;
}

export interface LibraryPanelProps {
  compact: boolean;
}

/** The laid-out height of the navigation and the natural height of its top block (logo and links). */
interface NavHeights {
  nav: number;
  natural: number;
}

function measureHeights(nav: HTMLElement | null, inner: HTMLElement | null): NavHeights {
  return { nav: nav?.getBoundingClientRect().height ?? 0, natural: inner?.offsetHeight ?? 0 };
}

/** The left column: brand, main links, the divider and the library panel; a tab bar in narrow windows. */
export function SideNav({
  className,
  LibraryPanel,
  badges,
  account,
}: {
  className?: string;
  LibraryPanel?: ComponentType<LibraryPanelProps>;
  /** Badges by link address; the link keeps its name and the badge is its description. */
  badges?: Partial<Record<string, NavBadge | null>>;
  /** At the foot of the navigation (the end of the tab bar in narrow windows). */
  account?: ReactNode;
}) {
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
    if (height !== null && height < minimum) {
      store.getState().setSideTopHeight(minimum);
      store.getState().saveSideTopHeight();
    }
  }, [compact, store]);

  // The divider's range, measured after layout and again whenever either block resizes. Measured here
  // rather than in the divider: a child's layout effect runs before this element's own ref is set.
  const [measured, setMeasured] = useState<NavHeights>({ nav: 0, natural: 0 });
  useLayoutEffect(() => {
    const measure = () => {
      const next = measureHeights(navRef.current, innerRef.current);
      setMeasured((current) => (current.nav === next.nav && current.natural === next.natural ? current : next));
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    for (const element of [navRef.current, innerRef.current]) if (element) observer.observe(element);
    return () => observer.disconnect();
  }, []);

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
            {navEntries.map((entry) => {
              const badge = badges?.[entry.to] ?? null;
              const badgeId = `nav-badge-${entry.icon}`;
              return (
              <li key={entry.to}>
                <NavLink
                  to={entry.to}
                  className={({ isActive }) => [styles.link, isActive ? styles.active : ''].join(' ')}
                  aria-label={entry.label}
                  aria-describedby={badge ? badgeId : undefined}
                >
                  {entry.to === '/me' ? (
                    <Avatar className={styles.avatar} url={avatarUrl} fallback={<Icon name={entry.icon} size={24} className={styles.icon} />} />
                  ) : (
                    <Icon name={entry.icon} size={24} className={styles.icon} />
                  )}
                  <span className={styles.label}>{entry.label}</span>
                  {badge ? (
                    <span className={styles.badge} aria-hidden="true">
                      {badge.text}
                    </span>
                  ) : null}
                  {badge ? (
                    <span id={badgeId} hidden>
                      {badge.description}
                    </span>
                  ) : null}
                  {compact ? <Tooltip label={entry.label} /> : null}
                </NavLink>
              </li>
              );
            })}
          </ul>
        </div>
      </div>
      <LibraryDivider navRef={navRef} innerRef={innerRef} measured={measured} disabled={locked} />
      <div className={styles.library}>
        {LibraryPanel ? <LibraryPanel compact={compact} /> : null}
      </div>
      {account ? <div className={styles.account}>{account}</div> : null}
    </nav>
  );
}

/** The divider between the navigation's links and the library panel; it sets the top block's height. */
function LibraryDivider({
  navRef,
  innerRef,
  measured,
  disabled,
}: {
  navRef: RefObject<HTMLElement | null>;
  innerRef: RefObject<HTMLElement | null>;
  measured: NavHeights;
  disabled: boolean;
}) {
  const store = useShellLayoutStore();
  const height = useShellLayout((state) => state.sideTopHeight);
  // Drags and key steps read the live sizes at the moment they happen.
  const live = () => measureHeights(navRef.current, innerRef.current);
  const place = (value: number) => {
    const { natural, nav } = live();
    store.getState().setSideTopHeight(clampTopHeight(value, natural, nav));
  };
  return (
    <ResizeHandle
      className={styles.divider}
      label="Resize library"
      orientation="horizontal"
      disabled={disabled}
      value={height ?? measured.natural}
      min={measured.natural}
      max={Math.max(measured.natural, measured.nav - LIBRARY_MIN_HEIGHT)}
      onDragStart={() => {
        if (store.getState().sideTopHeight === null) store.getState().setSideTopHeight(live().natural);
      }}
      onDrag={(event) => {
        const nav = navRef.current;
        if (nav) place(event.clientY - nav.getBoundingClientRect().top);
      }}
      onStep={(delta) => place((store.getState().sideTopHeight ?? live().natural) + delta)}
      onDragEnd={() => store.getState().saveSideTopHeight()}
    />
  );
}

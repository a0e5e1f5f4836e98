import { useEffect, useLayoutEffect, useRef, useState, type ComponentType, type CSSProperties, type ReactNode } from 'react';
import { matchPath, useLocation } from 'react-router';
import { useUiPrefs } from '../stores/ui-prefs.ts';
import { ResizeHandle } from './resize-handle.tsx';
import { backgroundLocationOf } from './background-location.ts';
import { SideNav, type LibraryPanelProps } from './side-nav.tsx';
import {
  createShellLayoutStore,
  isCompactNav,
  ShellLayoutContext,
  useShellLayout,
  useShellLayoutStore,
  type ShellLayoutState,
} from './layout-store.ts';
import styles from './app-shell.module.css';
import { paths, patternOf } from '../meta/paths.ts';

export type ShellMode = 'feed' | 'inbox' | 'post' | 'lyrics' | null;

/**
 * Screens that fill the middle column and scroll inside themselves. "/tracks/apple/lyrics" is a
 * catalogue song's page, not a lyrics page.
 */
export function shellModeOf(pathname: string, hasBackground: boolean): ShellMode {
  if (pathname === paths.home) return 'feed';
  if (matchPath({ path: paths.inbox, end: false }, pathname)) return 'inbox';
  if (!hasBackground && matchPath(patternOf('post'), pathname)) return 'post';
  if (matchPath(patternOf('trackLyrics'), pathname) && !matchPath(patternOf('appleTrack'), pathname)) return 'lyrics';
  return null;
}

function widthVariables(state: Pick<ShellLayoutState, 'navWidth' | 'playerWidth'>) {
  return { '--nav-width': `${state.navWidth}px`, '--player-width': `${state.playerWidth}px` };
}

/** What the composition root puts into the frame's areas; every area may stay empty. */
export interface ShellRegions {
  /** True while something plays: the frame makes room for the player bar. */
  playing?: boolean;
  /** Right column (over 1100 px). */
  nowPlaying?: ReactNode;
  /** Bottom row (over 900 px). */
  playerBar?: ReactNode;
  /** Above the tab bar (900 px or less). */
  miniPlayer?: ReactNode;
  /** Below the navigation's divider. */
  LibraryPanel?: ComponentType<LibraryPanelProps>;
}

export interface AppShellProps extends ShellRegions {
  children?: ReactNode;
}

/** The frame of every signed-in screen. */
export function AppShell(props: AppShellProps) {
  const [store] = useState(createShellLayoutStore);
  return (
    <ShellLayoutContext.Provider value={store}>
      <ShellFrame {...props} />
    </ShellLayoutContext.Provider>
  );
}

function ShellFrame({ children, playing = false, nowPlaying, playerBar, miniPlayer, LibraryPanel }: AppShellProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const store = useShellLayoutStore();
  const compact = useShellLayout((state) => isCompactNav(state.navWidth));
  const locked = useUiPrefs((state) => state.layoutLocked);
  const location = useLocation();
  const background = backgroundLocationOf(location);
  const mode = shellModeOf((background ?? location).pathname, background !== null);
  const [initialVariables] = useState(() => widthVariables(store.getState()) as CSSProperties);

  // Dragging only rewrites the two width variables on the root: nothing below redraws.
  useLayoutEffect(() => {
    const apply = (state: ShellLayoutState) => {
      const root = rootRef.current;
      if (!root) return;
      for (const [name, value] of Object.entries(widthVariables(state))) root.style.setProperty(name, value);
    };
    apply(store.getState());
    return store.subscribe(apply);
  }, [store]);

  // "Reset layout" in the settings bumps the epoch: back to the default sizes.
  useEffect(
    () =>
      useUiPrefs.subscribe((state, previous) => {
        if (state.layoutEpoch !== previous.layoutEpoch) store.getState().resetToDefaults();
      }),
    [store],
  );

  return (
    <div
      ref={rootRef}
      className={styles.shell}
      style={initialVariables}
      data-compact={compact || undefined}
      data-playing={playing || undefined}
      data-mode={mode ?? undefined}
    >
      <SideNav className={styles.nav} LibraryPanel={LibraryPanel} />
      <ResizeHandle
        className={styles.navHandle}
        label="Resize navigation"
        disabled={locked}
        onDrag={(event) => store.getState().setNavWidth(event.clientX)}
      />
      <main className={styles.main}>{children}</main>
      <ResizeHandle
        className={styles.playerHandle}
        label="Resize player"
        disabled={locked}
        onDrag={(event) => store.getState().setPlayerWidth(window.innerWidth - event.clientX)}
      />
      <aside className={styles.rail} aria-label="Now playing">
        {nowPlaying}
      </aside>
      <div className={styles.mini}>
        {miniPlayer}
      </div>
      <div className={styles.bar}>
        {playerBar}
      </div>
    </div>
  );
}

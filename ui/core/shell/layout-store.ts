import { createContext, useContext } from 'react';
import { createStore, useStore, type StoreApi } from 'zustand';
import { readShellLayout, writeShellLayout } from '../stores/shell-layout.ts';

export const NAV_WIDTH = { initial: 220, min: 72, max: 280 } as const;
export const PLAYER_WIDTH = { initial: 320, min: 260, max: 540 } as const;
/** A navigation this narrow or narrower shows icons only. */
export const COMPACT_NAV_MAX = 176;
/** Room the library panel keeps below the navigation's top block. */
export const LIBRARY_MIN_HEIGHT = 120;

function clamp(value: unknown, range: { initial: number; min: number; max: number }): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return range.initial;
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

export const clampNavWidth = (value: unknown) => clamp(value, NAV_WIDTH);
export const clampPlayerWidth = (value: unknown) => clamp(value, PLAYER_WIDTH);
export const isCompactNav = (navWidth: number) => navWidth <= COMPACT_NAV_MAX;

/** Top block height while dragging the divider: at least the logo and links, at most the navigation less the library's room. */
export function clampTopHeight(value: number, minimum: number, navHeight: number): number {
  const maximum = Math.max(minimum, navHeight - LIBRARY_MIN_HEIGHT);
  return Math.min(maximum, Math.max(minimum, Math.round(value)));
}

export interface ShellLayoutState {
  navWidth: number;
  playerWidth: number;
  /** null: the top block takes its natural height. */
  sideTopHeight: number | null;
  setNavWidth: (width: number) => void;
  setPlayerWidth: (width: number) => void;
  setSideTopHeight: (height: number | null) => void;
  /** Stores the two widths (once, when a drag or key step ends: the setters only change the screen). */
  saveWidths: () => void;
  /** Stores the top block's height. */
  saveSideTopHeight: () => void;
  /** Back to the default widths and a natural top block (after "Reset layout"). */
  resetToDefaults: () => void;
}

/** The stored layout, with widths clamped into their ranges. */
export function readInitialLayout(): Pick<ShellLayoutState, 'navWidth' | 'playerWidth' | 'sideTopHeight'> {
  const stored = readShellLayout();
  const top = stored.sideTopHeight;
  return {
    navWidth: clampNavWidth(stored.navWidth),
    playerWidth: clampPlayerWidth(stored.playerWidth),
    sideTopHeight: typeof top === 'number' && Number.isFinite(top) && top >= 0 ? top : null,
  };
}

/** One store per shell: the shell starts from the stored layout each time it is created. */
export function createShellLayoutStore(): StoreApi<ShellLayoutState> {
  return createStore<ShellLayoutState>()((set, get) => {
    return {
      ...readInitialLayout(),
      setNavWidth: (width) => {
        const navWidth = clampNavWidth(width);
        if (navWidth !== get().navWidth) set({ navWidth });
      },
      setPlayerWidth: (width) => {
        const playerWidth = clampPlayerWidth(width);
        if (playerWidth !== get().playerWidth) set({ playerWidth });
      },
      setSideTopHeight: (height) => {
        const sideTopHeight = height === null ? null : Math.round(height);
        if (sideTopHeight !== get().sideTopHeight) set({ sideTopHeight });
      },
      saveWidths: () => writeShellLayout({ navWidth: get().navWidth, playerWidth: get().playerWidth }),
      saveSideTopHeight: () => writeShellLayout({ sideTopHeight: get().sideTopHeight }),
      resetToDefaults: () =>
        set({ navWidth: NAV_WIDTH.initial, playerWidth: PLAYER_WIDTH.initial, sideTopHeight: null }),
    };
  });
}

export const ShellLayoutContext = createContext<StoreApi<ShellLayoutState> | null>(null);

export function useShellLayoutStore(): StoreApi<ShellLayoutState> {
  const store = useContext(ShellLayoutContext);
  if (!store) throw new Error('useShellLayout needs the app shell');
  return store;
}

/** Reads a part of the shell layout; redraws only when that part changes. */
export function useShellLayout<T>(selector: (state: ShellLayoutState) => T): T {
  return useStore(useShellLayoutStore(), selector);
}

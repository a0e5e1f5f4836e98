/**
 * Keys kept directly in local storage, outside the persisted stores: the shell's panel sizes and
 * the library page's last tab. Storage failures are ignored here.
 */

import { localStorageOrNull } from './persist.ts';

export const SHELL_LAYOUT_KEY = 'velto-shell-layout';
export const LIBRARY_TAB_KEY = 'velto-library-tab';

export interface ShellLayout {
  navWidth?: number;
  playerWidth?: number;
  sideTopHeight?: number | null;
}

export type LibraryTab = 'your' | 'apple';

/** The stored layout; a missing key, invalid JSON, a non-object or a storage failure gives {}. */
export function readShellLayout(): ShellLayout {
  try {
    const text = localStorageOrNull()?.getItem(SHELL_LAYOUT_KEY);
    if (!text) return {};
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
    return parsed as ShellLayout;
  } catch {
    return {};
  }
}

/** Merges `patch` over the stored layout and writes the result back. */
export function writeShellLayout(patch: ShellLayout): void {
  try {
    localStorageOrNull()?.setItem(SHELL_LAYOUT_KEY, JSON.stringify({ ...readShellLayout(), ...patch }));
  } catch {
    // Layout is a convenience; a full or missing storage just forgets it.
  }
}

export function clearShellLayout(): void {
  try {
    localStorageOrNull()?.removeItem(SHELL_LAYOUT_KEY);
  } catch {
    // Nothing to clear.
  }
}

/** "your" or "apple"; anything else, or a failure, means "your". */
export function readLibraryTab(): LibraryTab {
  try {
    return localStorageOrNull()?.getItem(LIBRARY_TAB_KEY) === 'apple' ? 'apple' : 'your';
  } catch {
    return 'your';
  }
}

export function writeLibraryTab(tab: LibraryTab): void {
  try {
    localStorageOrNull()?.setItem(LIBRARY_TAB_KEY, tab === 'apple' ? 'apple' : 'your');
  } catch {
    // Ignored.
  }
}

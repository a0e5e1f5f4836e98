import { useSyncExternalStore } from 'react';

/** Window widths at which layouts change. */
export const SMALL_QUERY = '(max-width: 640px)';
export const NARROW_QUERY = '(max-width: 900px)';
export const MEDIUM_QUERY = '(max-width: 1100px)';
/** One pane at a time on the messages page. */
export const PANE_QUERY = '(max-width: 820px)';

function mediaList(query: string): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  return window.matchMedia(query);
}

export function matchesMedia(query: string): boolean {
  return mediaList(query)?.matches ?? false;
}

/** True while the media query matches; redraws only when the answer flips. */
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (notify) => {
      const list = mediaList(query);
      if (!list) return () => {};
      list.addEventListener('change', notify);
      return () => list.removeEventListener('change', notify);
    },
    () => matchesMedia(query),
    () => false,
  );
}

import { useCallback, useMemo, useSyncExternalStore } from 'react';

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

/**
 * True while the media query matches; redraws only when the answer flips. The query list is made once
 * per query and the subscription kept across renders, so a render only reads `matches`.
 */
export function useMediaQuery(query: string): boolean {
  const list = useMemo(() => mediaList(query), [query]);
  const subscribe = useCallback(
    (notify: () => void) => {
      if (!list) return () => {};
      list.addEventListener('change', notify);
      return () => list.removeEventListener('change', notify);
    },
    [list],
  );
  const snapshot = useCallback(() => list?.matches ?? false, [list]);
  return useSyncExternalStore(subscribe, snapshot, () => false);
}

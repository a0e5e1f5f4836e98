import { useEffect, useRef, type RefObject } from 'react';
import { nearestInColumn } from './playlist-tracks.ts';

/**
 * Warms the audio of the row the pointer approaches: at most once per animation frame (the latest
 * position wins), the nearest row within reach that carries `data-preload-url` among the children of
 * `list` (rows in vertical order; only the few near the pointer are measured, so a long list costs
 * no more per frame than a short one); the same URL is handed over once per approach. The listener
 * is passive and leaves with the page.
 */
export function useHoverWarmUp(list: RefObject<HTMLElement | null>, warm: (url: string) => void): void {
  const warmRef = useRef(warm);
  useEffect(() => {
    warmRef.current = warm;
  });

  useEffect(() => {
    let frame = 0;
    let x = 0;
    let y = 0;
    let last: string | null = null;

    const evaluate = () => {
      frame = 0;
      const root = list.current;
      if (!root) return;
      const rows = root.children as HTMLCollectionOf<HTMLElement>;
      const index = nearestInColumn(
        x,
        y,
        rows.length,
        (i) => rows[i]!.getBoundingClientRect(),
        (i) => !!rows[i]!.dataset.preloadUrl,
      );
      const url = index >= 0 ? (rows[index]?.dataset.preloadUrl ?? null) : null;
      if (url === null) {
        last = null;
        return;
      }
      if (url === last) return;
      last = url;
      warmRef.current(url);
    };

    const onMove = (event: PointerEvent) => {
      x = event.clientX;
      y = event.clientY;
      if (frame === 0) frame = requestAnimationFrame(evaluate);
    };

    document.addEventListener('pointermove', onMove, { passive: true });
    return () => {
      document.removeEventListener('pointermove', onMove);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [list]);
}

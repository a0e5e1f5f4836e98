import { useEffect, useRef, type RefObject } from 'react';
import { nearestWithin } from './playlist-tracks.ts';

/**
 * Warms the audio of the row the pointer approaches: at most once per animation frame (the latest
 * position wins), the nearest row within reach that carries `data-preload-url` inside `list`; the
 * same URL is handed over once per approach. The listener is passive and leaves with the page.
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
      const rows = Array.from(root.querySelectorAll<HTMLElement>('[data-preload-url]'));
      const index = nearestWithin(
        x,
        y,
        rows.map((row) => row.getBoundingClientRect()),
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

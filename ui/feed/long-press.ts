import { useEffect, useLayoutEffect, useRef, type MouseEvent, type PointerEvent } from 'react';

/** How long a press must last to count as a long press (rail buttons and the media). */
export const LONG_PRESS_MS = 350;

export interface PressHandlers {
  onPointerDown: (event: PointerEvent) => void;
  onPointerUp: () => void;
  onPointerLeave: () => void;
  onPointerCancel: () => void;
  onClick: (event: MouseEvent) => void;
  onContextMenu: (event: MouseEvent) => void;
}

/**
 * A tap and a long press on one control. A fired long press swallows the click of its release; the
 * mark is dropped when the pointer goes up anywhere (a release over a sheet that opened meanwhile
 * must not swallow the next real tap). A right click, the context-menu key or Shift+F10 reach the
 * long-press action too, and the system menu never shows.
 */
export function usePress(onTap?: () => void, onLongPress?: () => void): PressHandlers {
  const actions = useRef({ onTap, onLongPress });
  useLayoutEffect(() => {
    actions.current = { onTap, onLongPress };
  });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const fired = useRef(false);
  const cleanup = useRef<(() => void) | null>(null);

  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(
    () => () => {
      stop();
      cleanup.current?.();
    },
    [],
  );

  const markFired = () => {
    fired.current = true;
    cleanup.current?.();
    // The click of this release (if it lands on the control) comes before the timeout.
    const release = () => {
      window.setTimeout(() => {
        fired.current = false;
      }, 0);
      cleanup.current?.();
    };
    window.addEventListener('pointerup', release, true);
    window.addEventListener('pointercancel', release, true);
    cleanup.current = () => {
      window.removeEventListener('pointerup', release, true);
      window.removeEventListener('pointercancel', release, true);
      cleanup.current = null;
    };
  };

  return {
    onPointerDown(event) {
      if (event.button !== 0 || !actions.current.onLongPress) return;
      stop();
      fired.current = false;
      timer.current = setTimeout(() => {
        timer.current = null;
        markFired();
        actions.current.onLongPress?.();
      }, LONG_PRESS_MS);
    },
    onPointerUp: stop,
    onPointerLeave: stop,
    onPointerCancel: stop,
    onClick(event) {
      if (fired.current) {
        fired.current = false;
        event.preventDefault();
        return;
      }
      actions.current.onTap?.();
    },
    onContextMenu(event) {
      event.preventDefault();
      stop();
      actions.current.onLongPress?.();
    },
  };
}

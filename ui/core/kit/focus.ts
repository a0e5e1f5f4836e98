import { useEffect, useLayoutEffect, useState, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]',
  'area[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  'audio[controls]',
  'video[controls]',
  '[contenteditable]:not([contenteditable="false"])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** Elements inside `root` that Tab can reach, in document order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.hasAttribute('inert') && el.getAttribute('aria-hidden') !== 'true',
  );
}

/** Moves focus around the ends of `root` so Tab and Shift+Tab never leave it. */
export function keepTabInside(root: HTMLElement, event: KeyboardEvent | React.KeyboardEvent): void {
  if (event.key !== 'Tab') return;
  const items = focusableIn(root);
  if (items.length === 0) {
    event.preventDefault();
    root.focus();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const active = document.activeElement;
  if (event.shiftKey && (active === first || active === root || !root.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || active === root || !root.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Focus for a modal: it moves into `ref` when the modal opens (unless a control inside, such as a
 * field with autoFocus, already took it) and back to where it was when the modal goes.
 */
export function useModalFocus(ref: RefObject<HTMLElement | null>): void {
  // Read while rendering: by the time effects run, a field with autoFocus inside has already taken
  // focus from the opener.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  // In before the first paint: a key pressed as soon as the modal shows (Escape, Tab) must reach
  // it, not the opener behind it.
  useLayoutEffect(() => {
    const root = ref.current;
    if (root && !root.contains(document.activeElement)) root.focus();
  }, [ref]);
  // Back once the modal has left the document, which a passive clean-up sees (a layout one runs
  // before the removal). React also runs this clean-up (and the effect again) on a mount in
  // development, with the modal still in the document: then focus stays.
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    return () => {
      if (!root.isConnected && opener?.isConnected) opener.focus();
    };
  }, [ref, opener]);
}

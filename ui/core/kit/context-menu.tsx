import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Icon, type IconName } from './icon.tsx';
import styles from './context-menu.module.css';
import menuItem from './menu-item.module.css';

/** Distance the menu keeps from every window edge. */
export const MENU_MARGIN = 8;

export type ContextMenuEntry =
  | {
      kind?: 'item';
      label: string;
      icon?: IconName;
      onSelect: () => void;
      disabled?: boolean;
      danger?: boolean;
      /** Leave the menu open after choosing this item. */
      keepOpen?: boolean;
    }
  | { kind: 'hint'; text: string };

export interface ContextMenuProps {
  x: number;
  y: number;
  onClose: () => void;
  items: ContextMenuEntry[];
  /** Accessible name of the menu. */
  label?: string;
}

interface Size {
  width: number;
  height: number;
}

/**
 * Where a menu of `size` requested at (x, y) goes so that it keeps `margin` from every edge
 * of `viewport`: first pushed left and up when it would overflow right or bottom, then
 * pushed right and down when that crosses the left or top margin.
 */
export function placeMenu(x: number, y: number, size: Size, viewport: Size, margin = MENU_MARGIN) {
  let left = x;
  let top = y;
  if (left + size.width > viewport.width - margin) left = viewport.width - margin - size.width;
  if (top + size.height > viewport.height - margin) top = viewport.height - margin - size.height;
  if (left < margin) left = margin;
  if (top < margin) top = margin;
  return { left, top };
}

export function ContextMenu({ x, y, onClose, items, label }: ContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!menu) return;
    // Layout size, not the drawn box: the opening animation scales the menu.
    setPosition(
      placeMenu(x, y, { width: menu.offsetWidth, height: menu.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, [x, y, items.length]);

  useEffect(() => {
    const close = () => onCloseRef.current();
    const onPress = (event: MouseEvent) => {
      if (menuRef.current && event.target instanceof Node && menuRef.current.contains(event.target)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    // The press that opened the menu is still being dispatched; listen only after it.
    const timer = window.setTimeout(() => document.addEventListener('mousedown', onPress, true), 0);
    document.addEventListener('keydown', onKey);
    document.addEventListener('scroll', close, true);
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    menuRef.current?.focus({ preventScroll: true });
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('scroll', close, true);
      if (previous?.isConnected) previous.focus({ preventScroll: true });
    };
  }, []);

  const moveFocus = (step: number) => {
    const menu = menuRef.current;
    if (!menu) return;
    const buttons = Array.from(menu.querySelectorAll<HTMLButtonElement>('button:not(:disabled)'));
    if (buttons.length === 0) return;
    const index = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = index < 0 ? (step > 0 ? 0 : buttons.length - 1) : (index + step + buttons.length) % buttons.length;
    buttons[next]?.focus({ preventScroll: true });
  };

  return createPortal(
    <div
      ref={menuRef}
      className={styles.menu}
      role="menu"
      aria-label={label}
      tabIndex={-1}
      style={{ left: position.left, top: position.top }}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === 'ArrowDown') {
          event.preventDefault();
          moveFocus(1);
        } else if (event.key === 'ArrowUp') {
          event.preventDefault();
          moveFocus(-1);
        }
      }}
    >
      {items.map((item, index) =>
        item.kind === 'hint' ? (
          <div key={index} className={styles.hint} role="presentation">
            {item.text}
          </div>
        ) : (
          <button
            key={index}
            type="button"
            role="menuitem"
            className={item.danger ? `${menuItem.item} ${menuItem.danger}` : menuItem.item}
            disabled={item.disabled}
            onClick={() => {
              item.onSelect();
              if (!item.keepOpen) onCloseRef.current();
            }}
          >
            {item.icon ? <Icon name={item.icon} size={18} /> : null}
            <span>{item.label}</span>
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

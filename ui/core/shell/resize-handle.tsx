import type { PointerEvent as ReactPointerEvent } from 'react';
import styles from './resize-handle.module.css';

export interface ResizeHandleProps {
  /** Accessible name, e.g. "Resize navigation". */
  label: string;
  /** "vertical" separates columns (drags sideways); "horizontal" separates rows. */
  orientation?: 'vertical' | 'horizontal';
  disabled?: boolean;
  /** Called on the press, before the first move. */
  onDragStart?: () => void;
  onDrag: (event: PointerEvent) => void;
  className?: string;
}

/**
 * A hairline separator with a wider hit area. A press starts a drag that follows the pointer
 * anywhere in the window until it is released; meanwhile the whole document shows the resize
 * cursor and no text gets selected.
 */
export function ResizeHandle({ label, orientation = 'vertical', disabled = false, onDragStart, onDrag, className }: ResizeHandleProps) {
  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (disabled || event.button !== 0) return;
    event.preventDefault();
    onDragStart?.();
    const body = document.body.style;
    const previous = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = orientation === 'vertical' ? 'col-resize' : 'row-resize';
    body.userSelect = 'none';
    const move = (moveEvent: PointerEvent) => onDrag(moveEvent);
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      body.cursor = previous.cursor;
      body.userSelect = previous.userSelect;
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };

  return (
    <div
      role="separator"
      aria-label={label}
      aria-orientation={orientation}
      aria-disabled={disabled || undefined}
      data-orientation={orientation}
      className={[styles.handle, className].filter(Boolean).join(' ')}
      onPointerDown={onPointerDown}
    />
  );
}

import type { KeyboardEvent, PointerEvent as ReactPointerEvent } from 'react';
import styles from './resize-handle.module.css';

/** Pixels one arrow key moves a handle; with Shift, five times as far. */
export const RESIZE_KEY_STEP = 10;

export interface ResizeHandleProps {
  /** Accessible name, e.g. "Resize navigation". */
  label: string;
  /** "vertical" separates columns (drags sideways); "horizontal" separates rows. */
  orientation?: 'vertical' | 'horizontal';
  disabled?: boolean;
  /** The size of the panel the handle resizes, in pixels, and its range. */
  value: number;
  min: number;
  max: number;
  /** Called on the press, before the first move. */
  onDragStart?: () => void;
  onDrag: (event: PointerEvent) => void;
  /** Called once when a drag ends, and after each key step (store the size here). */
  onDragEnd?: () => void;
  /** An arrow key moves the handle by `delta` pixels (negative: left or up). */
  onStep: (delta: number) => void;
  className?: string;
}

/**
 * A hairline separator with a wider hit area. A press starts a drag that follows the pointer
 * anywhere in the window until it is released; meanwhile the whole document shows the resize
 * cursor and no text gets selected. Focused, the arrow keys of its direction move it.
 */
export function ResizeHandle(props: ResizeHandleProps) {
  const { label, orientation = 'vertical', disabled = false, value, min, max, onDragStart, onDrag, onDragEnd, onStep, className } = props;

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
      onDragEnd?.();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    const [back, forward] = orientation === 'vertical' ? ['ArrowLeft', 'ArrowRight'] : ['ArrowUp', 'ArrowDown'];
    const direction = event.key === back ? -1 : event.key === forward ? 1 : 0;
    if (direction === 0) return;
    event.preventDefault();
    onDragStart?.();
    onStep(direction * RESIZE_KEY_STEP * (event.shiftKey ? 5 : 1));
    onDragEnd?.();
  };

  return (
    <div
      role="separator"
      tabIndex={disabled ? -1 : 0}
      aria-label={label}
      aria-orientation={orientation}
      aria-disabled={disabled || undefined}
      aria-valuenow={Math.round(value)}
      aria-valuemin={Math.round(min)}
      aria-valuemax={Math.round(max)}
      data-orientation={orientation}
      className={[styles.handle, className].filter(Boolean).join(' ')}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}

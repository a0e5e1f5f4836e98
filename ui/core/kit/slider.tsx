import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import styles from './slider.module.css';

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

/** Share of the element's width at the pointer, clamped to 0..1; 0 for an element without width. */
export function pointerFraction(element: Element | null, clientX: number): number {
  if (!element) return 0;
  const rect = element.getBoundingClientRect();
  if (!rect.width) return 0;
  return clamp01((clientX - rect.left) / rect.width);
}

export interface SliderProps {
  label: string;
  /** Where the fill and the thumb stand, 0..1. */
  value: number;
  /** Every pointer position while pressed (the press itself included). */
  onInput?: (fraction: number) => void;
  /** The pointer's position when it is released, and the target of every key press. */
  onCommit: (fraction: number) => void;
  /** How far one arrow key moves, as a share of the whole; keys do nothing when it is not a positive number. */
  keyStep: number;
  /** Rounds key targets to this grid (0.01 gives whole percent). */
  keySnap?: number;
  valueMax: number;
  valueNow: number;
  valueText?: string;
  className?: string;
}

function capture(event: PointerEvent<HTMLElement>): void {
  try {
    event.currentTarget.setPointerCapture(event.pointerId);
  } catch {
    // Without capture the drag still follows moves over the slider.
  }
}

function release(event: PointerEvent<HTMLElement>): void {
  try {
    event.currentTarget.releasePointerCapture(event.pointerId);
  } catch {
    // The capture is already gone.
  }
}

/**
 * A horizontal slider drawn as a thin track with a fill and a thumb. The pointer drags it (with
 * capture, so the drag survives leaving the track); arrows, Home and End move it from the keyboard.
 */
export function Slider({ label, value, onInput, onCommit, keyStep, keySnap, valueMax, valueNow, valueText, className }: SliderProps) {
  const ref = useRef<HTMLDivElement>(null);
  const pressed = useRef(false);
  const [dragging, setDragging] = useState(false);
  const fill = clamp01(value) * 100;

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    pressed.current = true;
    setDragging(true);
    capture(event);
    onInput?.(pointerFraction(ref.current, event.clientX));
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (pressed.current) onInput?.(pointerFraction(ref.current, event.clientX));
  };
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (!pressed.current) return;
    pressed.current = false;
    setDragging(false);
    onCommit(pointerFraction(ref.current, event.clientX));
    release(event);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!(keyStep > 0) || !Number.isFinite(keyStep)) return;
    const direction = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    let target: number;
    if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = 1;
    else if (direction !== 0) target = value + direction * keyStep;
    else return;
    event.preventDefault();
    if (keySnap) target = Math.round(target / keySnap) * keySnap;
    onCommit(clamp01(Number(target.toFixed(6))));
  };

  return (
    <div
      ref={ref}
      className={[styles.slider, className].filter(Boolean).join(' ')}
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={valueMax}
      aria-valuenow={valueNow}
      aria-valuetext={valueText}
      data-dragging={dragging || undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onKeyDown={onKeyDown}
    >
      <span className={styles.track}>
        <span className={styles.fill} style={{ width: `${fill}%` }} />
      </span>
      <span className={styles.thumb} style={{ left: `${fill}%` }} />
    </div>
  );
}

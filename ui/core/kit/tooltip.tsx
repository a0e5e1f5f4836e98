import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { NARROW_QUERY, useMediaQuery } from './media.ts';
import styles from './tooltip.module.css';

/** Gap between the element's right edge and the label. */
export const TOOLTIP_GAP = 10;

export interface TooltipProps {
  label: string;
}

/**
 * A label for the element that contains it: shown to its right while the pointer is over it.
 * Not shown in narrow windows.
 */
export function Tooltip({ label }: TooltipProps) {
  const anchorRef = useRef<HTMLSpanElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const narrow = useMediaQuery(NARROW_QUERY);

  useEffect(() => {
    const host = anchorRef.current?.parentElement;
    if (!host) return;
    const show = () => {
      const rect = host.getBoundingClientRect();
      setPosition({ left: rect.right + TOOLTIP_GAP, top: rect.top + rect.height / 2 });
    };
    const hide = () => setPosition(null);
    host.addEventListener('pointerenter', show);
    host.addEventListener('pointerleave', hide);
    return () => {
      host.removeEventListener('pointerenter', show);
      host.removeEventListener('pointerleave', hide);
      setPosition(null);
    };
  }, []);

  return (
    <>
      <span ref={anchorRef} hidden />
      {position && !narrow
        ? createPortal(
            <div role="tooltip" className={styles.tooltip} style={{ left: position.left, top: position.top }}>
              {label}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}

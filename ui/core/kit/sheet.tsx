import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Link } from 'react-router';
import { Avatar } from './avatar.tsx';
import { Icon, type IconName } from './icon.tsx';
import { keepTabInside } from './focus.ts';
import styles from './sheet.module.css';

export interface SheetProps {
  title: string;
  subtitle?: ReactNode;
  /** Called on a backdrop click or Escape. The owner decides whether to unmount the sheet. */
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  className?: string;
  /** "alertdialog" for a confirmation that interrupts (deleting something). */
  role?: 'dialog' | 'alertdialog';
  /** When given, a leading "Back" button in the header calls it. */
  onBack?: () => void;
  /** Draw a trailing "Close" button in the header. */
  closeButton?: boolean;
  /**
   * The app's own shortcuts keep working inside (a sheet that shows the player): keys that no
   * control inside takes pass on to the document's shortcut handlers.
   */
  passKeys?: boolean;
}

/**
 * Modal sheet: rises from the bottom edge in narrow windows, sits centred in wide ones.
 * Focus moves into the sheet when it opens, stays inside while it is open and returns to
 * where it was when it closes.
 */
export function Sheet({ title, subtitle, onClose, children, footer, className, role = 'dialog', onBack, closeButton, passKeys }: SheetProps) {
  const titleId = useId();
  const subtitleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  // Where the last press began: a press that starts inside and ends on the backdrop (a text
  // selection dragged out, say) must not close the sheet.
  const pressOutside = useRef<boolean | null>(null);
  const onCloseRef = useRef(onClose);
  // Read while rendering: by the time effects run, a field with autoFocus in the body has already
  // taken focus from the opener.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    // A field with autoFocus inside the body has already taken focus; otherwise the dialog takes it,
    // so that Tab starts at its first control and nothing is triggered by accident.
    if (!dialog.contains(document.activeElement)) dialog.focus();
    return () => {
      if (opener && opener.isConnected) opener.focus();
    };
  }, [opener]);

  return createPortal(
    <div
      className={styles.backdrop}
      onMouseDown={(event) => {
        pressOutside.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        const began = pressOutside.current;
        pressOutside.current = null;
        if (event.target === event.currentTarget && began !== false) onCloseRef.current();
      }}
    >
      <div
        ref={dialogRef}
        className={[styles.sheet, className].filter(Boolean).join(' ')}
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={subtitle ? subtitleId : undefined}
        tabIndex={-1}
        data-pass-keys={passKeys || undefined}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            onCloseRef.current();
            return;
          }
          if (dialogRef.current) keepTabInside(dialogRef.current, event);
        }}
      >
        <div className={styles.grab} aria-hidden="true" />
        <header className={[styles.header, onBack || closeButton ? styles.headerWithButtons : ''].filter(Boolean).join(' ')}>
          {onBack ? (
            <button type="button" className={styles.headerButton} aria-label="Back" onClick={onBack}>
              <Icon name="arrow-left" size={20} />
            </button>
          ) : null}
          <div className={styles.headerText}>
            <h2 id={titleId} className={styles.title}>
              {title}
            </h2>
            {subtitle ? (
              <p id={subtitleId} className={styles.subtitle}>
                {subtitle}
              </p>
            ) : null}
          </div>
          {closeButton ? (
            <button type="button" className={styles.headerButton} aria-label="Close" onClick={() => onCloseRef.current()}>
              <Icon name="x" size={20} />
            </button>
          ) : null}
        </header>
        <div className={styles.body}>{children}</div>
        {footer ? <div className={styles.footer}>{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}

export interface SheetRowProps {
  icon?: IconName;
  title: ReactNode;
  sub?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  /** Render as a link instead of a button (a document load). */
  href?: string;
  /** Render as an in-app link instead of a button. */
  to?: string;
}

/** One action row of a sheet: icon, title and an optional sub-line. */
export function SheetRow({ icon, title, sub, danger, disabled, onClick, href, to }: SheetRowProps) {
  const className = [styles.row, danger ? styles.danger : ''].filter(Boolean).join(' ');
  const content = (
    <>
      <span className={styles.rowIcon}>{icon ? <Icon name={icon} size={22} /> : null}</span>
      <span className={styles.rowText}>
        <span className={styles.rowTitle}>{title}</span>
        {sub ? <span className={styles.rowSub}>{sub}</span> : null}
      </span>
    </>
  );
  if (to !== undefined) {
    return (
      <Link className={className} to={to} onClick={onClick}>
        {content}
      </Link>
    );
  }
  if (href !== undefined) {
    return (
      <a className={className} href={href} onClick={onClick}>
        {content}
      </a>
    );
  }
  return (
    <button type="button" className={className} disabled={disabled} onClick={onClick}>
      {content}
    </button>
  );
}

export interface SheetPersonRowProps {
  avatarUrl?: string | null;
  name: string;
  handle?: string;
  onClick?: () => void;
  /** Makes the person an in-app link (followed after `onClick`). */
  to?: string;
  trailing?: ReactNode;
}

/** A person in a sheet list: round picture, name and handle. */
export function SheetPersonRow({ avatarUrl, name, handle, onClick, to, trailing }: SheetPersonRowProps) {
  const inner = (
    <>
      <Avatar className={styles.avatar} url={avatarUrl} fallback={(name.trim()[0] ?? '?').toUpperCase()} />
      <span className={styles.rowText}>
        <span className={styles.rowTitle}>{name}</span>
        {handle ? <span className={styles.rowSub}>{handle}</span> : null}
      </span>
    </>
  );
  return (
    <div className={styles.personRow}>
      {to !== undefined ? (
        <Link className={styles.personMain} to={to} onClick={onClick}>
          {inner}
        </Link>
      ) : onClick ? (
        <button type="button" className={styles.personMain} onClick={onClick}>
          {inner}
        </button>
      ) : (
        <div className={styles.personMain}>{inner}</div>
      )}
      {trailing}
    </div>
  );
}

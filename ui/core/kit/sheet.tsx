import { useEffect, useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Link } from 'react-router';
import { Avatar } from './avatar.tsx';
import { Icon, type IconName } from './icon.tsx';
import { keepTabInside, useModalFocus } from './focus.ts';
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

/** The open sheets, the last on top: keys that reach the document go to the top one only. */
const openSheets: HTMLElement[] = [];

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
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });
  useModalFocus(dialogRef);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    openSheets.push(dialog);
    // A control that goes away with focus on it (a row replaced by the next view) leaves focus on the
    // page itself: Escape and Tab from there still belong to the sheet on top.
    const onDocumentKey = (event: KeyboardEvent) => {
      const onPage = event.target === document.body || event.target === document.documentElement;
      if (!onPage || openSheets.at(-1) !== dialog || event.defaultPrevented) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        onCloseRef.current();
      } else keepTabInside(dialog, event);
    };
    document.addEventListener('keydown', onDocumentKey);
    return () => {
      document.removeEventListener('keydown', onDocumentKey);
      openSheets.splice(openSheets.indexOf(dialog), 1);
    };
  }, []);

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

import { useEffect, useRef, useState } from 'react';
import { Sheet } from '../kit/sheet.tsx';
import { crashTemplate, errorMessageOf, sendCrashReport } from './reports.ts';
import styles from './report-sheet.module.css';
import { paths } from '../meta/paths.ts';

export const REPORT_MAX_LENGTH = 2000;
const CLOSE_AFTER_SENT_MS = 1200;

export interface ReportSheetProps {
  error: unknown;
  userId: string | null;
  onClose: () => void;
}

/** "Report this crash": opened fresh each time, so the text starts from the template again. */
export function ReportSheet({ error, userId, onClose }: ReportSheetProps) {
  const errorMessage = errorMessageOf(error);
  const [text, setText] = useState(() => crashTemplate(window.location.href, errorMessage));
  const [message, setMessage] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const closeTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const submit = async () => {
    const reason = text.trim();
    if (!reason) return;
    if (!userId) {
      setMessage('Log in to send feedback from here.');
      return;
    }
    setSending(true);
    setMessage(null);
    try {
      await sendCrashReport(reason, userId, errorMessage, window.location.href);
      setSending(false);
      setSent(true);
      closeTimer.current = window.setTimeout(() => {
        setSent(false);
        onClose();
      }, CLOSE_AFTER_SENT_MS);
    } catch (failure) {
      setSending(false);
      setMessage(errorMessageOf(failure) ?? "Couldn't send feedback");
    }
  };

  return (
    <Sheet
      title="Report this crash"
      subtitle="What were you doing right before this happened?"
      onClose={() => {
        if (!sending) onClose();
      }}
    >
      {sent ? (
        <p className={styles.thanks} role="status">
          Thanks — we got it.
        </p>
      ) : (
        <form
          className={styles.form}
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          {!userId ? (
            <p className={styles.signedOut}>
              You need to be logged in to submit.{' '}
              <a className={styles.login} href={paths.login}>
                Log in
              </a>
            </p>
          ) : null}
          <textarea
            className={styles.text}
            rows={6}
            maxLength={REPORT_MAX_LENGTH}
            placeholder="What were you doing when this happened?"
            aria-label="Report"
            value={text}
            onChange={(event) => setText(event.target.value.slice(0, REPORT_MAX_LENGTH))}
            autoFocus
          />
          <p className={styles.message} aria-live="polite">
            {message}
          </p>
          <button type="submit" className="btn btn-primary" disabled={sending || !text.trim() || !userId}>
            {sending ? 'Sending…' : 'Submit'}
          </button>
        </form>
      )}
    </Sheet>
  );
}

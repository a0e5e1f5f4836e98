import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Sheet } from '../kit/sheet.tsx';
import { useOneRun } from '../lib/use-one-run.ts';
import { paths } from '../meta/paths.ts';
import { crashTemplate, errorMessageOf, sendCrashReport } from './reports.ts';
import styles from './report-sheet.module.css';

export const REPORT_MAX_LENGTH = 2000;
const CLOSE_AFTER_SENT_MS = 1200;

export interface ReportSheetProps {
  title: string;
  subtitle?: string;
  /** The name of the text box. */
  label: string;
  placeholder: string;
  /** The text the box starts with (empty by default). */
  initialText?: string;
  /** Null when nobody is signed in: the sheet asks to log in and cannot submit. */
  userId: string | null;
  /** Sends the trimmed text; a rejection keeps the text and shows its message. */
  send: (text: string, userId: string) => Promise<void>;
  /** Shown when a failure carries no message of its own. */
  failureText: string;
  onClose: () => void;
}

/**
 * A sheet that sends a short written report: crash reports, feedback and issue reports. Mounted fresh
 * for every opening, so it starts from its initial text; it thanks and closes itself 1.2 s after the
 * service accepted the report.
 */
export function ReportSheet({ title, subtitle, label, placeholder, initialText = '', userId, send, failureText, onClose }: ReportSheetProps) {
  const [text, setText] = useState(initialText);
  const [failure, setFailure] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const { running: sending, run, mounted } = useOneRun();
  const closeTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const reason = text.trim();
    if (!userId || !reason) return;
    void run(async () => {
      setFailure(null);
      try {
        await send(reason, userId);
        if (!mounted()) return;
        setSent(true);
        closeTimer.current = window.setTimeout(onClose, CLOSE_AFTER_SENT_MS);
      } catch (error) {
        if (mounted()) setFailure(errorMessageOf(error) ?? failureText);
      }
    });
  };

  return (
    <Sheet
      title={title}
      subtitle={subtitle}
      onClose={() => {
        if (!sending) onClose();
      }}
    >
      {sent ? (
        <p className={styles.thanks} role="status">
          Thanks — we got it.
        </p>
      ) : (
        <form className={styles.form} onSubmit={submit}>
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
            placeholder={placeholder}
            aria-label={label}
            value={text}
            onChange={(event) => setText(event.target.value.slice(0, REPORT_MAX_LENGTH))}
            autoFocus
          />
          {failure ? (
            <p className={styles.message} role="alert">
              {failure}
            </p>
          ) : null}
          <button type="submit" className="btn btn-primary" disabled={sending || !text.trim() || !userId}>
            {sending ? 'Sending…' : 'Submit'}
          </button>
        </form>
      )}
    </Sheet>
  );
}

/** "Report this crash": starts from the crash template each time it opens. */
export function CrashReportSheet({ error, userId, onClose }: { error: unknown; userId: string | null; onClose: () => void }) {
  const errorMessage = errorMessageOf(error);
  const [pageUrl] = useState(() => window.location.href);
  return (
    <ReportSheet
      title="Report this crash"
      subtitle="What were you doing right before this happened?"
      label="Report"
      placeholder="What were you doing when this happened?"
      initialText={crashTemplate(pageUrl, errorMessage)}
      userId={userId}
      send={(text, id) => sendCrashReport(text, id, errorMessage, pageUrl)}
      failureText="Couldn't send feedback"
      onClose={onClose}
    />
  );
}

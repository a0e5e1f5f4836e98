import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorMessageOf, REPORT_MAX_LENGTH, sendSettingsReport, type SettingsReportKind } from '../core/errors/index.ts';
import { Sheet } from '../core/kit/index.ts';
import { useOneRun } from './use-one-run.ts';
import fields from './fields.module.css';
import styles from './settings-page.module.css';

const CLOSE_AFTER_SENT_MS = 1200;

const COPY: Record<SettingsReportKind, { title: string; placeholder: string }> = {
  feedback: { title: 'Send feedback', placeholder: 'What should we know?' },
  issue: { title: 'Report an issue', placeholder: 'What went wrong?' },
};

export interface SettingsReportSheetProps {
  kind: SettingsReportKind;
  userId: string | null;
  onClose: () => void;
}

/** Feedback or an issue report. Mounted fresh for every opening, so it starts empty. */
export function SettingsReportSheet({ kind, userId, onClose }: SettingsReportSheetProps) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const { running: sending, run, mounted } = useOneRun();
  const closeTimer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const reason = text.trim();
    if (!userId || !reason) return;
    void run(async () => {
      setError(null);
      try {
        await sendSettingsReport(kind, reason, userId);
        if (!mounted()) return;
        setSent(true);
        closeTimer.current = window.setTimeout(onClose, CLOSE_AFTER_SENT_MS);
      } catch (failure) {
        if (mounted()) setError(errorMessageOf(failure) ?? "Couldn't submit");
      }
    });
  };

  const copy = COPY[kind];
  return (
    <Sheet
      title={copy.title}
      onClose={() => {
        if (!sending) onClose();
      }}
    >
      {sent ? (
        <p className={styles.thanks} role="status">
          Thanks — we got it.
        </p>
      ) : (
        <form className={styles.reportForm} onSubmit={submit}>
          <textarea
            className={`${fields.input} ${styles.reportText}`}
            rows={5}
            maxLength={REPORT_MAX_LENGTH}
            placeholder={copy.placeholder}
            aria-label={copy.title}
            value={text}
            onChange={(event) => setText(event.target.value.slice(0, REPORT_MAX_LENGTH))}
            autoFocus
          />
          {error ? (
            <p className={fields.error} role="alert">
              {error}
            </p>
          ) : null}
          <button type="submit" className="btn btn-primary" disabled={sending || !text.trim()}>
            {sending ? 'Sending…' : 'Submit'}
          </button>
        </form>
      )}
    </Sheet>
  );
}

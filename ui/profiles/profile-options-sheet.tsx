/** The user page's options: report the account, or block or unblock it. */
import { useState } from 'react';
import { Sheet, SheetRow } from '../core/kit/sheet.tsx';
import { REPORT_MAX_LENGTH } from '../core/errors/report-sheet.tsx';
import styles from './profile-page.module.css';

export interface ProfileOptionsSheetProps {
  username: string;
  blocked: boolean;
  busy: boolean;
  error: string | null;
  reporting: boolean;
  onReporting: (reporting: boolean) => void;
  onBlockToggle: () => void;
  /** Sends the trimmed reason; resolves true when it was sent. */
  onReport: (reason: string) => Promise<boolean>;
  onClose: () => void;
}

export function ProfileOptionsSheet({ username, blocked, busy, error, reporting, onReporting, onBlockToggle, onReport, onClose }: ProfileOptionsSheetProps) {
  const [reason, setReason] = useState('');
  const submit = async () => {
    if (busy || reason.trim() === '') return;
    if (await onReport(reason)) setReason('');
  };
  const errorLine = error ? (
    <p className={styles.error} role="alert">
      {error}
    </p>
  ) : null;
  return (
    <Sheet title="Profile options" subtitle={username ? `@${username}` : undefined} onClose={onClose}>
      {reporting ? (
        <form
          className={styles.report}
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <label className={styles.reportPrompt} htmlFor="profile-report-reason">
            Why are you reporting this account?
          </label>
          <textarea
            id="profile-report-reason"
            className={styles.reason}
            rows={4}
            placeholder="Describe the issue…"
            maxLength={REPORT_MAX_LENGTH}
            value={reason}
            autoFocus
            onChange={(event) => setReason(event.target.value)}
          />
          {errorLine}
          <div className={styles.reportButtons}>
            <button type="button" className="btn btn-ghost" onClick={() => onReporting(false)}>
              Back
            </button>
            <button type="submit" className="btn btn-primary" disabled={busy || reason.trim() === ''}>
              Submit report
            </button>
          </div>
        </form>
      ) : (
        <>
          <SheetRow icon="flag" title="Report" onClick={() => onReporting(true)} />
          <SheetRow icon="user-off" title={blocked ? 'Unblock' : 'Block'} danger={!blocked} disabled={busy} onClick={onBlockToggle} />
          {errorLine}
        </>
      )}
    </Sheet>
  );
}

import { ReportSheet, sendSettingsReport, type SettingsReportKind } from '../core/errors/index.ts';

const COPY: Record<SettingsReportKind, { title: string; placeholder: string }> = {
  feedback: { title: 'Send feedback', placeholder: 'What should we know?' },
  issue: { title: 'Report an issue', placeholder: 'What went wrong?' },
};

export interface SettingsReportSheetProps {
  kind: SettingsReportKind;
  userId: string | null;
  onClose: () => void;
}

/** Feedback or an issue report from the settings screen. */
export function SettingsReportSheet({ kind, userId, onClose }: SettingsReportSheetProps) {
  const copy = COPY[kind];
  return (
    <ReportSheet
      title={copy.title}
      label={copy.title}
      placeholder={copy.placeholder}
      userId={userId}
      send={(text, id) => sendSettingsReport(kind, text, id)}
      failureText="Couldn't submit"
      onClose={onClose}
    />
  );
}

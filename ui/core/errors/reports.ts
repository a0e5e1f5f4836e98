import { endpoints, request } from '../api/index.ts';

export type SettingsReportKind = 'feedback' | 'issue';

/** Feedback or an issue sent from the settings screen. */
export async function sendSettingsReport(kind: SettingsReportKind, text: string, userId: string): Promise<void> {
  await request(endpoints.reportCreate, {
    method: 'POST',
    body: {
      targetType: 'other',
      targetId: userId,
      reason: text.trim(),
      reportedUserId: userId,
      content: { kind, source: 'settings' },
    },
  });
}

/** A crash report from the error page. */
export async function sendCrashReport(
  text: string,
  userId: string,
  errorMessage: string | null | undefined,
  pageUrl: string,
): Promise<void> {
  const content: Record<string, string> = { kind: 'issue', source: 'error_boundary' };
  if (errorMessage) content.errorMessage = errorMessage;
  content.pageUrl = pageUrl;
  await request(endpoints.reportCreate, {
    method: 'POST',
    body: {
      targetType: 'other',
      targetId: userId,
      reason: text.trim(),
      reportedUserId: userId,
      content,
    },
  });
}

/** The text a crash report starts from. */
export function crashTemplate(pageUrl: string, errorMessage?: string | null): string {
  const lines = ['Something crashed while I was using the app.', '', `Page: ${pageUrl}`];
  if (errorMessage) lines.push(`Error: ${errorMessage}`);
  return lines.join('\n');
}

/** The message of whatever was thrown, or null when it has none. */
export function errorMessageOf(error: unknown): string | null {
  if (error instanceof Error) return error.message || null;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message || null;
  }
  if (typeof error === 'string') return error || null;
  return null;
}

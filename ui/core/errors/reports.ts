import { endpoints, request } from '../api/index.ts';

export type SettingsReportKind = 'feedback' | 'issue';

/** Every report goes out through here: what is reported, the reporter's words and the context. */
async function sendReport(body: Record<string, unknown>): Promise<void> {
  await request(endpoints.reportCreate, { method: 'POST', body });
}

/** A report about the signed-in user's own experience; the service files it against them. */
async function sendOwnReport(text: string, userId: string, content: Record<string, string>): Promise<void> {
  await sendReport({ targetType: 'other', targetId: userId, reason: text.trim(), reportedUserId: userId, content });
}

/** A post reported from the feed, filed against its author. */
export async function sendPostReport(postId: string, ownerId: string | null, reason: string): Promise<void> {
  await sendReport({ targetType: 'post', targetId: postId, reason: reason.trim(), reportedUserId: ownerId, content: { source: 'feed' } });
}

/** An account reported from its profile page, filed against that user. */
export async function sendUserReport(userId: string, username: string | null | undefined, reason: string): Promise<void> {
  await sendReport({ targetType: 'user', targetId: userId, reason: reason.trim(), reportedUserId: userId, content: username ? { username } : {} });
}

/** A comment reported to moderation. */
export async function sendCommentReport(commentId: string, reason: string): Promise<void> {
  await sendReport({ targetType: 'comment', targetId: commentId, reason: reason.trim(), content: {}, status: 'open', priority: 'normal' });
}

/** Feedback or an issue sent from the settings screen. */
export async function sendSettingsReport(kind: SettingsReportKind, text: string, userId: string): Promise<void> {
  await sendOwnReport(text, userId, { kind, source: 'settings' });
}

/** A crash report from the error page. */
export async function sendCrashReport(
  text: string,
  userId: string,
  errorMessage: string | null | undefined,
  pageUrl: string,
): Promise<void> {
  await sendOwnReport(text, userId, { kind: 'issue', source: 'error_boundary', ...(errorMessage ? { errorMessage } : {}), pageUrl });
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

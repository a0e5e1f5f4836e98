/**
 * The account calls that the account screens make beside the session's own operations. Screens call
 * these and never build a request themselves.
 */
import { endpoints, request } from '../core/api/index.ts';

export type UsernameVerdict = { kind: 'available' } | { kind: 'taken' } | { kind: 'invalid'; message: string };

interface UsernameAnswer {
  available?: unknown;
  reason?: unknown;
  message?: unknown;
}

/** Asks the service whether a username can be had. */
export async function checkUsername(username: string): Promise<UsernameVerdict> {
  const answer = await request<UsernameAnswer | null>(endpoints.signupUsernameAvailable, { query: { username } });
  if (answer?.available === true) return { kind: 'available' };
  if (answer?.reason === 'invalid') {
    const message = typeof answer.message === 'string' && answer.message ? answer.message : 'Invalid username';
    return { kind: 'invalid', message };
  }
  return { kind: 'taken' };
}

export interface VerificationSent {
  alreadyVerified: boolean;
  /** When the code stops working; null when the answer names no valid time. */
  expiresAt: Date | null;
  cooldownSeconds: number | null;
}

interface SendAnswer {
  alreadyVerified?: unknown;
  expiresAt?: unknown;
  cooldownSeconds?: unknown;
}

/** Mails a fresh verification code to the signed-in person's address. */
export async function sendVerificationCode(): Promise<VerificationSent> {
  const answer = await request<SendAnswer | null>(endpoints.emailVerifySend);
  let expiresAt: Date | null = null;
  if (typeof answer?.expiresAt === 'string' || typeof answer?.expiresAt === 'number') {
    const date = new Date(answer.expiresAt);
    if (!Number.isNaN(date.getTime())) expiresAt = date;
  }
  const cooldown = answer?.cooldownSeconds;
  return {
    alreadyVerified: answer?.alreadyVerified === true,
    expiresAt,
    cooldownSeconds: typeof cooldown === 'number' && Number.isFinite(cooldown) && cooldown >= 0 ? Math.round(cooldown) : null,
  };
}

/** Hands the typed code back; true when the address is (now or already) verified. */
export async function confirmVerificationCode(code: string): Promise<boolean> {
  const answer = await request<{ verified?: unknown; alreadyVerified?: unknown } | null>(endpoints.emailVerifyConfirm, {
    body: { code },
  });
  return answer?.verified === true || answer?.alreadyVerified === true;
}

/** Asks the service to mail a reset link; it answers the same whether or not the account exists. */
export async function sendPasswordReset(email: string): Promise<void> {
  await request(endpoints.passwordResetSend, { body: { email } });
}

/** Asks the service to delete the signed-in account. */
export async function deleteAccount(): Promise<void> {
  await request(endpoints.meDelete);
}

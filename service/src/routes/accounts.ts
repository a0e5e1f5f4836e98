/** Accounts and sessions: sign-up, log-in, log-out, the session, email verification, password reset, deletion. */
import crypto from 'node:crypto';
import fs from 'node:fs';
import type { FastifyInstance, FastifyReply } from 'fastify';
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { UserRow } from '../db/rows.ts';
import { conflict, notFound, ServiceError, tooMany } from '../envelope.ts';
import { fieldError } from '../input.ts';
import { sendMail } from '../mail.ts';
import { objectPath } from '../origins/storage-origin.ts';
import { avatarUrlOf } from '../records.ts';
import type { Router } from '../router.ts';
import {
  CHECKS_FORM_TOKEN,
  endSession,
  formToken,
  fromLoopback,
  hashPassword,
  isFormToken,
  SESSION_COOKIE,
  startSession,
  verifyPassword,
} from '../security.ts';
import { issueUpload } from '../uploads.ts';
import { newId, nowIso, randomToken, sha256 } from '../util.ts';

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const USERNAME_PATTERN = /^[a-z0-9_.]{3,30}$/;
export const PROFILE_TYPES = ['user', 'artist', 'producer', 'dj'] as const;
const RESERVED_USERNAMES = new Set(['me', 'admin', 'velto', 'support', 'settings', 'inbox', 'login', 'signup', 'api']);

export const VERIFY_CODE_TTL_MS = 10 * 60 * 1000;
export const VERIFY_COOLDOWN_MS = 45 * 1000;
export const VERIFY_MAX_ATTEMPTS = 5;
const RESET_TTL_MS = 60 * 60 * 1000;
const RESET_MAILS_PER_HOUR = 5;

export function passwordProblem(password: string): string | null {
  if (password.length < 8 || password.length > 128 || !/[A-Z]/.test(password) || !/[0-9]/.test(password)) {
    return 'Use at least 8 characters with one uppercase letter and one number.';
  }
  return null;
}

export function usernameProblem(username: string): { reason: 'invalid' | 'reserved'; message: string } | null {
  if (username.length < 3) return { reason: 'invalid', message: 'Username must be at least 3 characters' };
  if (username.length > 30) return { reason: 'invalid', message: 'Username must be at most 30 characters' };
  if (!USERNAME_PATTERN.test(username)) return { reason: 'invalid', message: 'Use letters, numbers, underscores, and periods only' };
  if (RESERVED_USERNAMES.has(username)) return { reason: 'reserved', message: 'That username is reserved' };
  return null;
}

function codeHash(userId: string, code: string): string {
  return sha256(`${userId}:${code}`);
}

/** A password hash to compare against when the account does not exist, so both cases take as long. */
let decoyHash: Promise<string> | null = null;

export function registerAccountRoutes(r: Router, app: FastifyInstance, svc: Services): void {
  const { db } = svc;

  r.get('/signup/username/available', 'public', (ctx) => {
    const username = (ctx.query.string('username') ?? '').toLowerCase();
    const problem = usernameProblem(username);
    if (problem) return { available: false, reason: problem.reason, message: problem.message };
    const taken = !!sql(db, 'SELECT 1 FROM users WHERE username = ?').get(username);
    return taken ? { available: false, reason: 'taken', message: 'That username is taken' } : { available: true, reason: null, message: null };
  });

  r.post('/signup/email/web', 'public', async (ctx) => {
    const b = ctx.body;
    const email = b.string('email', { required: true, max: 254 }).toLowerCase();
    if (!EMAIL_PATTERN.test(email)) throw fieldError('email', 'Enter a valid email address.');
    const password = b.string('password', { required: true, trim: false });
    const weak = passwordProblem(password);
    if (weak) throw new ServiceError(400, 'WEAK_PASSWORD', weak);
    const username = b.string('username', { required: true }).toLowerCase();
    const bad = usernameProblem(username);
    if (bad) throw new ServiceError(400, 'USERNAME_INVALID', bad.message);
    const profileType = b.oneOf('profileType', PROFILE_TYPES, 'user');
    const choseAvatar = b.bool('choseAvatar', false);

    if (sql(db, 'SELECT 1 FROM users WHERE email = ?').get(email)) {
      throw conflict('An account with this email already exists — log in instead.', 'EMAIL_TAKEN');
    }
    if (sql(db, 'SELECT 1 FROM users WHERE username = ?').get(username)) throw conflict('That username is taken', 'USERNAME_TAKEN');
    const passwordHash = await hashPassword(password);
    const id = newId('u');
    const now = nowIso();
    try {
      sql(db, `INSERT INTO users (id, email, username, password_hash, avatar_seed, profile_type, type_updated_at, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`).run(id, email, username, passwordHash, username, profileType, now, now, now);
    } catch (err) {
      if ((err as { code?: string }).code === 'SQLITE_CONSTRAINT_UNIQUE') throw conflict('That email or username was just taken — try another.', 'ACCOUNT_TAKEN');
      throw err;
    }
    startSession(db, id, ctx.req, ctx.reply);
    const result: Record<string, unknown> = { user: { id, email, username } };
    if (choseAvatar) {
      const grant = issueUpload(svc, id, 'avatar', null);
      result.avatarUpload = { ...grant, avatarUrl: grant.publicUrl };
    }
    return result;
  });

  r.post('/login/email/web', 'public', async (ctx) => {
    const email = ctx.body.string('email', { required: true, max: 254 }).toLowerCase();
    const password = ctx.body.string('password', { required: true, trim: false, max: 1024 });
    const address = ctx.req.ip;
    const attempt = svc.limiter.reserve(email, address);
    const user = sql(db, 'SELECT * FROM users WHERE email = ?').get(email) as UserRow | undefined;
    decoyHash ??= hashPassword(randomToken(12));
    const good = await verifyPassword(password, user ? user.password_hash : await decoyHash);
    if (!user || !good) throw new ServiceError(401, 'INVALID_CREDENTIALS', 'Wrong email or password.');
    svc.limiter.succeed(attempt);
    startSession(db, user.id, ctx.req, ctx.reply);
    return { user: { id: user.id, email: user.email } };
  });

  r.post('/logout', 'public', (ctx) => {
    const token = ctx.req.cookies[SESSION_COOKIE];
    endSession(db, ctx.req, ctx.reply);
    if (token) svc.realtime.disconnectSession(sha256(token));
    return null;
  });

  r.get('/session', 'user', (ctx) => ({
    user: { id: ctx.user.id, email: ctx.user.email, username: ctx.user.username, avatarUrl: avatarUrlOf(svc, ctx.user) },
    emailVerified: !!ctx.user.email_verified_at,
  }));

  r.post('/email/verify/send', 'user', (ctx) => {
    const user = ctx.user;
    if (user.email_verified_at) return { alreadyVerified: true };
    const existing = sql(db, 'SELECT sent_at FROM email_codes WHERE user_id = ?').get(user.id) as { sent_at: string } | undefined;
    if (existing) {
      const wait = Date.parse(existing.sent_at) + VERIFY_COOLDOWN_MS - Date.now();
      if (wait > 0) {
        const seconds = Math.ceil(wait / 1000);
        throw tooMany(`Wait ${seconds} seconds before asking for another code.`, 'EMAIL_VERIFY_COOLDOWN', { cooldownSeconds: seconds });
      }
    }
    const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, '0');
    const now = Date.now();
    const expiresAt = new Date(now + VERIFY_CODE_TTL_MS).toISOString();
    sql(db, `INSERT INTO email_codes (user_id, code_hash, sent_at, expires_at, attempts) VALUES (?, ?, ?, ?, 0)
      ON CONFLICT(user_id) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at, expires_at = excluded.expires_at, attempts = 0`)
      .run(user.id, codeHash(user.id, code), new Date(now).toISOString(), expiresAt);
    sendMail(svc, {
      to: user.email,
      subject: 'Your Velto verification code',
      text: `Your Velto Music verification code is ${code}. It expires in 10 minutes.`,
      code,
    });
    return { sent: true, expiresAt, cooldownSeconds: VERIFY_COOLDOWN_MS / 1000 };
  });

  r.post('/email/verify/confirm', 'user', (ctx) => {
    const user = ctx.user;
    const code = ctx.body.string('code', { required: true });
    if (user.email_verified_at) return { verified: true, alreadyVerified: true };
    if (!/^\d{6}$/.test(code)) throw new ServiceError(400, 'EMAIL_VERIFY_INVALID_CODE', 'Enter the 6-digit code from the email.');
    const row = sql(db, 'SELECT * FROM email_codes WHERE user_id = ?').get(user.id) as
      | { code_hash: string; expires_at: string; attempts: number }
      | undefined;
    if (!row) throw new ServiceError(400, 'EMAIL_VERIFY_CODE_EXPIRED', 'That code expired. Request a new one.');
    if (Date.parse(row.expires_at) <= Date.now()) {
      sql(db, 'DELETE FROM email_codes WHERE user_id = ?').run(user.id);
      throw new ServiceError(400, 'EMAIL_VERIFY_CODE_EXPIRED', 'That code expired. Request a new one.');
    }
    if (row.attempts >= VERIFY_MAX_ATTEMPTS) {
      throw new ServiceError(429, 'EMAIL_VERIFY_TOO_MANY_ATTEMPTS', 'Too many attempts. Request a new code.');
    }
    if (codeHash(user.id, code) !== row.code_hash) {
      const attempts = row.attempts + 1;
      sql(db, 'UPDATE email_codes SET attempts = ? WHERE user_id = ?').run(attempts, user.id);
      if (attempts >= VERIFY_MAX_ATTEMPTS) {
        throw new ServiceError(429, 'EMAIL_VERIFY_TOO_MANY_ATTEMPTS', 'Too many attempts. Request a new code.');
      }
      throw new ServiceError(400, 'EMAIL_VERIFY_INVALID_CODE', 'That code is not right — check the email and try again.');
    }
    db.transaction(() => {
      sql(db, 'UPDATE users SET email_verified_at = ?, updated_at = ? WHERE id = ?').run(nowIso(), nowIso(), user.id);
      sql(db, 'DELETE FROM email_codes WHERE user_id = ?').run(user.id);
    })();
    return { verified: true };
  });

  r.post('/password/reset/send', 'public', (ctx) => {
    const email = ctx.body.string('email', { required: true, max: 254 }).toLowerCase();
    if (!EMAIL_PATTERN.test(email)) throw fieldError('email', 'Enter a valid email address.');
    const user = sql(db, 'SELECT id, email FROM users WHERE email = ?').get(email) as { id: string; email: string } | undefined;
    if (user) {
      const recent = (sql(db, 'SELECT COUNT(*) AS n FROM password_resets WHERE user_id = ? AND created_at > ?')
        .get(user.id, new Date(Date.now() - 3600_000).toISOString()) as { n: number }).n;
      // Past a few mails an hour the request is quietly dropped; the answer stays the same either way.
      if (recent < RESET_MAILS_PER_HOUR) {
        const token = randomToken(32);
        sql(db, 'INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)')
          .run(sha256(token), user.id, nowIso(), new Date(Date.now() + RESET_TTL_MS).toISOString());
        const link = `${svc.origins.api}/password/reset?token=${token}`;
        sendMail(svc, {
          to: user.email,
          subject: 'Reset your Velto password',
          text: `Someone asked to reset the password of your Velto Music account. Open this link within an hour to choose a new one: ${link}\nIf it was not you, ignore this mail.`,
          link,
        });
      }
    }
    return { sent: true };
  });

  r.post('/me/delete', 'user', (ctx) => {
    const userId = ctx.user.id;
    const keys = (sql(db, 'SELECT object_key FROM uploads WHERE user_id = ? AND stored_type IS NOT NULL').all(userId) as { object_key: string }[])
      .map((row) => row.object_key);
    db.transaction(() => {
      sql(db, `DELETE FROM comments WHERE target_type = 'post' AND target_id IN (SELECT id FROM posts WHERE owner_id = ?)`).run(userId);
      sql(db, `DELETE FROM comments WHERE target_type = 'track' AND target_id IN (SELECT id FROM velto_tracks WHERE owner_id = ?)`).run(userId);
      sql(db, 'DELETE FROM users WHERE id = ?').run(userId);
    })();
    for (const key of keys) fs.rmSync(objectPath(svc.options.dataDir, key), { force: true });
    endSession(db, ctx.req, ctx.reply);
    svc.realtime.disconnectUser(userId);
    return { deleted: true };
  });

  r.post('/realtime/ticket', 'verified', (ctx) => svc.realtime.issueTicket(ctx.user.id, ctx.req.cookies[SESSION_COOKIE]));

  // Anyone who reads the mailbox can reset any account: it exists only in development and answers
  // only requests made on this machine.
  if (svc.options.mode === 'development') {
    // Cuts every realtime connection and refuses new handshakes while on (end-to-end outage tests).
    r.post('/dev/realtime-outage', 'public', (ctx) => {
      const on = ctx.body.raw('on') === true;
      svc.realtime.setOutage(on);
      return { outage: on };
    });
    r.get('/dev/mailbox', 'public', (ctx) => {
      if (!fromLoopback(ctx.req.socket.remoteAddress, ctx.req.headers.host)) throw notFound('No such endpoint: GET /api/dev/mailbox');
      const email = ctx.query.string('email', { required: true, max: 254 }).toLowerCase();
      const rows = sql(db, 'SELECT to_email, subject, text, code, link, created_at FROM mails WHERE to_email = ? ORDER BY id DESC LIMIT 50').all(email) as {
        to_email: string; subject: string; text: string; code: string | null; link: string | null; created_at: string;
      }[];
      return rows.map((m) => ({
        to: m.to_email, subject: m.subject, text: m.text, code: m.code ?? undefined, link: m.link ?? undefined, created_at: m.created_at,
      }));
    });
  }

  registerResetPage(app, svc);
}

// The look of the app's own account pages (ui/accounts/flow-page.module.css): a black page with the
// plum glow in the upper left, a pill badge, a round hero icon and a centred column.
const RESET_PAGE_STYLE = `:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;background:#000;color:#fff;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;line-height:1.45;overflow-x:hidden}
.glow{position:fixed;top:-18vmax;left:-14vmax;width:55vmax;height:55vmax;border-radius:50%;background:radial-gradient(circle,#962a7238 0%,#962a7214 40%,transparent 70%);pointer-events:none}
main{position:relative;display:flex;flex-direction:column;align-items:center;gap:1.75rem;max-width:440px;margin:0 auto;padding:clamp(2rem,9vh,5rem) 20px 3rem;text-align:center}
.badge{padding:.3rem .8rem;border:1px solid #ffffff24;border-radius:999px;background:#ffffff0f;color:#ffffffd1;font-size:.78rem;font-weight:600;letter-spacing:.02em}
.hero{display:grid;place-items:center;width:88px;height:88px;border-radius:50%;background:#962a7233;color:#d98cc0}
.hero.bad{background:#e85d5d26;color:#e85d5d}
h1{margin:0;font-size:1.7rem;line-height:1.2}
p{margin:0;color:#ffffffd1}
form{display:flex;flex-direction:column;gap:1rem;width:100%;text-align:left}
label{display:flex;flex-direction:column;gap:.4rem;color:#ffffffd1;font-weight:600}
input{width:100%;padding:12px 14px;border-radius:12px;border:1px solid #ffffff24;background:#ffffff0f;color:#fff;font:inherit}
button{width:100%;min-height:44px;padding:12px;border-radius:999px;border:0;background:#962a72;color:#fff;font:inherit;font-weight:600;cursor:pointer}
button:hover{background:#7e2360}
input:focus-visible,button:focus-visible{outline:2px solid #962a72;outline-offset:2px}
.err{color:#e85d5d}`;

// Outline icons on the 24-unit grid of the app's icon set.
const RESET_ICONS = {
  lock: '<rect x="5" y="11" width="14" height="10" rx="2"/><circle cx="12" cy="16" r="1"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>',
  check: '<circle cx="12" cy="12" r="9"/><path d="M9 12l2 2 4-4"/>',
  alert: '<circle cx="12" cy="12" r="9"/><path d="M12 8v4M12 16h.01"/>',
} as const;

interface ResetPage {
  title: string;
  icon: keyof typeof RESET_ICONS;
  text: string;
  /** Trusted markup placed under the text (the form); everything else is escaped. */
  body?: string;
  error?: string;
}

const escapeHtml = (s: string) => s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function resetPage({ title, icon, text, body = '', error }: ResetPage): string {
  const bad = icon === 'alert';
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>${escapeHtml(title)} · Velto Music</title><style>${RESET_PAGE_STYLE}</style></head>
<body><div class="glow" aria-hidden="true"></div><main>
<span class="badge">Password reset</span>
<span class="hero${bad ? ' bad' : ''}" aria-hidden="true"><svg width="40" height="40" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${RESET_ICONS[icon]}</svg></span>
<h1>${escapeHtml(title)}</h1><p>${escapeHtml(text)}</p>${error ? `<p class="err" role="alert">${escapeHtml(error)}</p>` : ''}${body}
</main></body></html>`;
}

const RESET_FORM_PURPOSE = 'password-reset';

/**
 * The browser page behind the reset link: choose a new password. Its form posts the reset token with
 * a form token bound to it, which stands in for the anti-forgery header a browser form cannot send.
 * Every outcome, refusals included, is a page in the same look.
 */
function registerResetPage(app: FastifyInstance, svc: Services): void {
  const { db } = svc;
  const validReset = (token: string) =>
    sql(db, 'SELECT user_id FROM password_resets WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?').get(sha256(token), nowIso()) as
      | { user_id: string }
      | undefined;
  const form = (token: string, error?: string) =>
    resetPage({
      title: 'Choose a new password',
      icon: 'lock',
      text: 'Use at least 8 characters with one uppercase letter and one number.',
      error,
      body: `<form method="post" action="/password/reset"><input type="hidden" name="token" value="${escapeHtml(token)}">
<input type="hidden" name="form_token" value="${escapeHtml(formToken(svc, RESET_FORM_PURPOSE, token))}">
<label>New password<input type="password" name="password" minlength="8" maxlength="128" autocomplete="new-password" required autofocus></label>
<button type="submit">Save password</button></form>`,
    });
  const expired = resetPage({ title: 'This link has expired', icon: 'alert', text: 'Ask for a new reset link in the Velto app.' });
  const refused = resetPage({
    title: 'This page has expired',
    icon: 'alert',
    text: 'Your password was not changed. Open the reset link from the email again and choose your new password there.',
  });
  const failed = resetPage({ title: 'Something went wrong', icon: 'alert', text: 'Your password was not changed. Open the reset link from the email again.' });
  const changed = resetPage({ title: 'Password changed', icon: 'check', text: 'Go back to the Velto app and log in with your new password.' });

  const html = (reply: FastifyReply) =>
    reply.header('cache-control', 'no-store').header('referrer-policy', 'no-referrer').type('text/html; charset=utf-8');

  app.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 8192 }, (_req, body, done) => {
    done(null, Object.fromEntries(new URLSearchParams(body as string)));
  });

  app.get('/password/reset', async (req, reply) => {
    const token = String((req.query as Record<string, unknown>).token ?? '');
    html(reply);
    return validReset(token) ? form(token) : expired;
  });

  app.post('/password/reset', {
    config: CHECKS_FORM_TOKEN,
    // A body too large or of another type still ends on a page, not in the API's JSON.
    errorHandler: (error, _req, reply) => {
      const status = (error as { statusCode?: number }).statusCode;
      return html(reply).code(typeof status === 'number' && status >= 400 && status < 500 ? status : 500).send(failed);
    },
  }, async (req, reply) => {
    const body = (req.body ?? {}) as Record<string, unknown>;
    const token = typeof body.token === 'string' ? body.token : '';
    const password = typeof body.password === 'string' ? body.password : '';
    html(reply);
    if (!isFormToken(svc, RESET_FORM_PURPOSE, token, body.form_token)) return reply.code(403).send(refused);
    const reset = validReset(token);
    if (!reset) return reply.code(400).send(expired);
    const weak = passwordProblem(password);
    if (weak) return reply.code(400).send(form(token, weak));
    const hash = await hashPassword(password);
    db.transaction(() => {
      sql(db, 'UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?').run(hash, nowIso(), reset.user_id);
      sql(db, 'UPDATE password_resets SET used_at = ? WHERE user_id = ? AND used_at IS NULL').run(nowIso(), reset.user_id);
      sql(db, 'DELETE FROM sessions WHERE user_id = ?').run(reset.user_id);
    })();
    svc.realtime.disconnectUser(reset.user_id);
    return changed;
  });
}

/**
 * Authentication and anti-forgery: password hashing, session cookies, the CSRF rule for every
 * state-changing request, and the log-in rate limit.
 */
import crypto from 'node:crypto';
import { promisify } from 'node:util';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { Services } from './context.ts';
import { sql, type Db } from './db/database.ts';
import type { UserRow } from './db/rows.ts';
import { forbidden, sendError, tooMany } from './envelope.ts';
import { randomToken, safeEqual, sha256 } from './util.ts';

export const SESSION_COOKIE = 'velto_session';
export const CSRF_COOKIE = 'csrfToken';
export const SESSION_LIFETIME_MS = 30 * 24 * 3600 * 1000;

const scrypt = promisify(crypto.scrypt) as (pw: string, salt: Buffer, len: number, opts: crypto.ScryptOptions) => Promise<Buffer>;
const SCRYPT = { N: 16384, r: 8, p: 1, keylen: 32 };

export async function hashPassword(password: string): Promise<string> {
  const salt = crypto.randomBytes(16);
  const key = await scrypt(password, salt, SCRYPT.keylen, { N: SCRYPT.N, r: SCRYPT.r, p: SCRYPT.p });
  return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString('base64')}$${key.toString('base64')}`;
}

export async function verifyPassword(password: string, stored: string): Promise<boolean> {
  const parts = stored.split('$');
  if (parts.length !== 6 || parts[0] !== 'scrypt') return false;
  const [, n, r, p, saltB64, keyB64] = parts as [string, string, string, string, string, string];
  const expected = Buffer.from(keyB64, 'base64');
  const key = await scrypt(password, Buffer.from(saltB64, 'base64'), expected.length, {
    N: Number(n), r: Number(r), p: Number(p), maxmem: 256 * 1024 * 1024,
  });
  return key.length === expected.length && crypto.timingSafeEqual(key, expected);
}

function cookieBase(req: FastifyRequest) {
  return { path: '/', sameSite: 'lax' as const, secure: req.protocol === 'https' };
}

function setCsrfCookie(req: FastifyRequest, reply: FastifyReply): string {
  const token = randomToken(24);
  reply.setCookie(CSRF_COOKIE, token, { ...cookieBase(req), httpOnly: false, maxAge: SESSION_LIFETIME_MS / 1000 });
  return token;
}

export function startSession(db: Db, userId: string, req: FastifyRequest, reply: FastifyReply): void {
  const token = randomToken(32);
  const now = Date.now();
  sql(db, 'INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)')
    .run(sha256(token), userId, new Date(now).toISOString(), new Date(now + SESSION_LIFETIME_MS).toISOString());
  reply.setCookie(SESSION_COOKIE, token, { ...cookieBase(req), httpOnly: true, maxAge: SESSION_LIFETIME_MS / 1000 });
  // A fresh anti-forgery token for the new session.
  setCsrfCookie(req, reply);
}

export function endSession(db: Db, req: FastifyRequest, reply: FastifyReply): string | null {
  const token = req.cookies[SESSION_COOKIE];
  let userId: string | null = null;
  if (token) {
    const hash = sha256(token);
    const row = sql(db, 'SELECT user_id FROM sessions WHERE token_hash = ?').get(hash) as { user_id: string } | undefined;
    userId = row?.user_id ?? null;
    sql(db, 'DELETE FROM sessions WHERE token_hash = ?').run(hash);
  }
  reply.clearCookie(SESSION_COOKIE, { ...cookieBase(req), httpOnly: true });
  reply.clearCookie(CSRF_COOKIE, { ...cookieBase(req) });
  return userId;
}

/** The user behind a raw session token, or null when the token is unknown or expired. */
export function userForSessionToken(db: Db, token: string | undefined): { user: UserRow; tokenHash: string } | null {
  if (!token || token.length > 200) return null;
  const tokenHash = sha256(token);
  const row = sql(db, 'SELECT u.* FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?').get(
    tokenHash,
    new Date().toISOString(),
  ) as UserRow | undefined;
  return row ? { user: row, tokenHash } : null;
}

const userCache = new WeakMap<FastifyRequest, UserRow | null>();

export function sessionUser(db: Db, req: FastifyRequest): UserRow | null {
  if (userCache.has(req)) return userCache.get(req) ?? null;
  const found = userForSessionToken(db, req.cookies[SESSION_COOKIE]);
  const user = found ? found.user : null;
  userCache.set(req, user);
  return user;
}

const LOOPBACK_NAMES = new Set(['localhost', '127.0.0.1', '::1', '[::1]']);

/**
 * A request made on this machine to a loopback name: the peer is a loopback address and the Host
 * header names one too (so a page of another site whose name was pointed at 127.0.0.1 does not count).
 */
export function fromLoopback(remoteAddress: string | undefined, hostHeader: string | undefined): boolean {
  const peer = (remoteAddress ?? '').replace(/^::ffff:/, '');
  if (peer !== '::1' && !/^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(peer)) return false;
  const host = (hostHeader ?? '').toLowerCase().replace(/:\d+$/, '');
  return LOOPBACK_NAMES.has(host) || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

const SAFE_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);

/**
 * Route config of a plain HTML form that the service serves itself (the password-reset page). A
 * browser posts such a form without the token header, and with `Origin: null` when the page asks for
 * no referrer, so the route proves the post came from its own page with a form token instead
 * (`formToken`, `isFormToken`) and the general rule below leaves it to that check.
 */
export const CHECKS_FORM_TOKEN = { checksFormToken: true } as const;

/**
 * The token a served form carries in its `form_token` field: an HMAC, under the service's signing
 * key, of the form's purpose and the secret the form is bound to (the reset token), so it cannot be
 * made without the key and fits no other form or link. The `FORM` prefix keeps it apart from upload
 * signatures made with the same key.
 */
export function formToken(svc: Services, purpose: string, boundTo: string): string {
  return crypto.createHmac('sha256', svc.uploadSigningKey).update(`FORM\n${purpose}\n${boundTo}`).digest('base64url');
}

export function isFormToken(svc: Services, purpose: string, boundTo: string, given: unknown): boolean {
  return typeof given === 'string' && given !== '' && boundTo !== '' && safeEqual(given, formToken(svc, purpose, boundTo));
}

/**
 * Every request that changes state must carry `x-csrf-token` equal to the `csrfToken` cookie, or come
 * from a trusted UI origin; routes marked `CHECKS_FORM_TOKEN` check their form token themselves. The
 * cookie itself is handed out on the first answer that finds it missing.
 */
export function installCsrf(app: FastifyInstance, svc: Services): void {
  app.addHook('onRequest', async (req, reply) => {
    const cookieToken = req.cookies[CSRF_COOKIE];
    if (!cookieToken) setCsrfCookie(req, reply);
    if (SAFE_METHODS.has(req.method)) return;
    if ((req.routeOptions.config as { checksFormToken?: boolean } | undefined)?.checksFormToken === true) return;
    const headerToken = req.headers['x-csrf-token'];
    if (typeof headerToken === 'string' && headerToken !== '' && cookieToken && safeEqual(headerToken, cookieToken)) return;
    const origin = req.headers.origin;
    if (typeof origin === 'string' && svc.trustedOrigins.has(origin)) return;
    return sendError(reply, forbidden('This request is missing its anti-forgery token — reload the page and try again.', 'CSRF_FAILED'));
  });
}

/**
 * Counts log-in attempts per account and per address in a sliding window. An attempt is counted the
 * moment it is let through (before its password hash is awaited), so simultaneous guesses cannot all
 * pass the check; a successful attempt gives its place back.
 */
export class LoginLimiter {
  private readonly failures = new Map<string, number[]>();
  private readonly windowMs: number;
  private readonly perAccount: number;
  private readonly perAddress: number;

  constructor(windowMs: number, perAccount: number, perAddress: number) {
    this.windowMs = windowMs;
    this.perAccount = perAccount;
    this.perAddress = perAddress;
  }

  private recent(key: string): number[] {
    const cutoff = Date.now() - this.windowMs;
    const list = (this.failures.get(key) ?? []).filter((t) => t > cutoff);
    if (list.length) this.failures.set(key, list);
    else this.failures.delete(key);
    return list;
  }

  /**
   * Throws 429 when either key has used up its attempts; otherwise counts this attempt as a failure
   * until `succeed` gives it back. Check and count happen in one synchronous step.
   */
  reserve(email: string, address: string): LoginAttempt {
    const acct = this.recent(`a:${email}`);
    const addr = this.recent(`i:${address}`);
    const blocked = acct.length >= this.perAccount ? acct : addr.length >= this.perAddress ? addr : null;
    if (blocked) {
      const retryMs = (blocked[0] ?? Date.now()) + this.windowMs - Date.now();
      const minutes = Math.max(1, Math.ceil(retryMs / 60000));
      throw tooMany(`Too many log-in attempts — try again in ${minutes} minute${minutes === 1 ? '' : 's'}.`, 'LOGIN_RATE_LIMITED', {
        retryAfterSeconds: Math.ceil(retryMs / 1000),
      });
    }
    const at = Date.now();
    acct.push(at);
    addr.push(at);
    this.failures.set(`a:${email}`, acct);
    this.failures.set(`i:${address}`, addr);
    return { email, address, at };
  }

  /** The attempt was right: the account starts afresh and the address gets its place back. */
  succeed(attempt: LoginAttempt): void {
    this.failures.delete(`a:${attempt.email}`);
    const key = `i:${attempt.address}`;
    const addr = this.failures.get(key);
    const i = addr ? addr.indexOf(attempt.at) : -1;
    if (addr && i >= 0) {
      addr.splice(i, 1);
      if (!addr.length) this.failures.delete(key);
    }
  }
}

export interface LoginAttempt {
  email: string;
  address: string;
  at: number;
}

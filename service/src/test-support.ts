/* eslint-disable @typescript-eslint/no-explicit-any -- tests read answers field by field, as loosely as the client does */
/** Helpers for the service's API tests: a fresh service per test file and a cookie-keeping HTTP client. */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { ServiceOptions } from './config.ts';
import type { UserRow } from './db/rows.ts';
import { hashPassword } from './security.ts';
import { startService, type RunningService } from './server.ts';
import { newId, randomToken, sha256 } from './util.ts';

export const DEMO_EMAIL = 'demo@velto.test';
export const DEMO_PASSWORD = 'listen-underground';
export const GOOD_PASSWORD = 'Secret123';

export async function startTestService(overrides: Partial<ServiceOptions> = {}): Promise<RunningService & { dataDir: string }> {
  const dataDir = overrides.dataDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'velto-service-test-'));
  const running = await startService({
    dataDir,
    reset: false,
    host: '127.0.0.1',
    apiPort: 0,
    storagePort: 0,
    streamingPort: 0,
    living: false,
    quiet: true,
    pregenerateMedia: false,
    world: 'small',
    demoEmail: DEMO_EMAIL,
    demoPassword: DEMO_PASSWORD,
    uploadSigningKey: 'test-signing-key',
    trustedOrigins: ['velto://localhost'],
    ...overrides,
  });
  return { ...running, dataDir };
}

export interface Answer<T = any> {
  status: number;
  body: T;
  headers: Headers;
}

/** An HTTP client with its own cookie jar that sends the anti-forgery header like the UI does. */
export class Client {
  readonly base: string;
  readonly cookies = new Map<string, string>();
  sendCsrf = true;

  constructor(apiOrigin: string) {
    this.base = `${apiOrigin}/api`;
  }

  cookieHeader(): string {
    return [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ');
  }

  private keep(res: Response): void {
    for (const line of res.headers.getSetCookie()) {
      const [pair, ...attrs] = line.split(';');
      const eq = pair!.indexOf('=');
      const name = pair!.slice(0, eq).trim();
      const value = pair!.slice(eq + 1).trim();
      const expired = attrs.some((a) => /max-age=0/i.test(a.trim()) || /expires=thu, 01 jan 1970/i.test(a.trim()));
      if (expired || value === '') this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
  }

  async request<T = any>(method: string, p: string, opts: { body?: unknown; query?: Record<string, unknown>; headers?: Record<string, string> } = {}): Promise<Answer<T>> {
    const url = new URL(p.startsWith('http') ? p : this.base + p);
    for (const [k, v] of Object.entries(opts.query ?? {})) if (v !== undefined && v !== null) url.searchParams.set(k, String(v));
    const headers: Record<string, string> = { 'x-requested-via': 'veltowebapp', ...opts.headers };
    if (this.cookies.size) headers.cookie = this.cookieHeader();
    if (method !== 'GET' && this.sendCsrf && this.cookies.get('csrfToken')) headers['x-csrf-token'] = this.cookies.get('csrfToken')!;
    let body: string | undefined;
    if (opts.body !== undefined) {
      headers['content-type'] = 'application/json';
      body = typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body);
    }
    const res = await fetch(url, { method, headers, body, redirect: 'manual' });
    this.keep(res);
    const text = await res.text();
    let parsed: unknown = null;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = text;
    }
    return { status: res.status, body: parsed as T, headers: res.headers };
  }

  get<T = any>(p: string, query?: Record<string, unknown>) {
    return this.request<T>('GET', p, { query });
  }

  post<T = any>(p: string, body?: unknown) {
    return this.request<T>('POST', p, { body });
  }

  patch<T = any>(p: string, body?: unknown) {
    return this.request<T>('PATCH', p, { body });
  }

  /** Visits the session endpoint first, as the UI does, so the anti-forgery cookie is set. */
  async login(email: string, password: string): Promise<Answer> {
    await this.get('/session');
    return this.post('/login/email/web', { email, password });
  }
}

export async function demoClient(service: RunningService): Promise<Client> {
  const c = new Client(service.origins.api);
  const res = await c.login(DEMO_EMAIL, DEMO_PASSWORD);
  if (res.status !== 200) throw new Error(`demo log-in failed: ${JSON.stringify(res.body)}`);
  return c;
}

let goodHash: Promise<string> | null = null;

/**
 * A new verified account with the password GOOD_PASSWORD and a signed-in client. It is written straight
 * into the database with a session, which keeps test set-up quick; sign-up itself is tested through the API.
 */
export async function newVerifiedUser(service: RunningService, username: string, opts: { profileType?: string } = {}): Promise<{ client: Client; user: UserRow }> {
  goodHash ??= hashPassword(GOOD_PASSWORD);
  const db = service.svc.db;
  const id = newId('u');
  const now = new Date().toISOString();
  db.prepare(`INSERT INTO users (id, email, username, password_hash, email_verified_at, avatar_seed, profile_type, type_updated_at, created_at, updated_at)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`).run(id, `${username}@example.test`, username, await goodHash, now, username, opts.profileType ?? 'user', now, now, now);
  const token = randomToken(32);
  db.prepare('INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?, ?, ?, ?)')
    .run(sha256(token), id, now, new Date(Date.now() + 3600_000).toISOString());
  const client = new Client(service.origins.api);
  client.cookies.set('velto_session', token);
  await client.get('/session');
  return { client, user: db.prepare('SELECT * FROM users WHERE id = ?').get(id) as UserRow };
}

export function userByName(service: RunningService, username: string): UserRow {
  return service.svc.db.prepare('SELECT * FROM users WHERE username = ?').get(username) as UserRow;
}

/** A tiny valid JPEG (1x1 px). */
export const TINY_JPEG = Buffer.from(
  '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=',
  'base64',
);

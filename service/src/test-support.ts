/* eslint-disable @typescript-eslint/no-explicit-any -- tests read answers field by field, as loosely as the client does */
/** Helpers for the service's API tests: a fresh service per test file and a cookie-keeping HTTP client. */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { ServiceOptions } from './config.ts';
import type { UserRow } from './db/rows.ts';
import { startService, type RunningService } from './server.ts';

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

/** Signs up a new account through the API and verifies its address through the development mailbox. */
export async function newVerifiedUser(service: RunningService, username: string, opts: { profileType?: string } = {}): Promise<{ client: Client; user: UserRow }> {
  const c = new Client(service.origins.api);
  await c.get('/session');
  const email = `${username}@example.test`;
  const signup = await c.post('/signup/email/web', { email, password: GOOD_PASSWORD, username, profileType: opts.profileType ?? 'user', choseAvatar: false });
  if (signup.status !== 200) throw new Error(`sign-up failed: ${JSON.stringify(signup.body)}`);
  await c.post('/email/verify/send');
  const mail = await c.get('/dev/mailbox', { email });
  const code = mail.body.result[0].code as string;
  const confirm = await c.post('/email/verify/confirm', { code });
  if (confirm.status !== 200) throw new Error(`verification failed: ${JSON.stringify(confirm.body)}`);
  const user = service.svc.db.prepare('SELECT * FROM users WHERE username = ?').get(username) as UserRow;
  return { client: c, user };
}

export function userByName(service: RunningService, username: string): UserRow {
  return service.svc.db.prepare('SELECT * FROM users WHERE username = ?').get(username) as UserRow;
}

/** A tiny valid JPEG (1x1 px). */
export const TINY_JPEG = Buffer.from(
  '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=',
  'base64',
);

// Shared helpers for the end-to-end flows.
import { test as base, expect, request as requests, type APIRequestContext, type Browser, type BrowserContext, type Locator, type Page } from '@playwright/test';

import { startDevServer } from './dev-server';

export const DEMO_EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
export const DEMO_PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';

export function baseUrl(): string {
  const url = process.env.VELTO_E2E_BASE_URL;
  if (!url) throw new Error('the e2e global setup did not start the service');
  return url;
}

export function origins(): { api: string; storage: string; streaming: string } {
  return JSON.parse(process.env.VELTO_E2E_ORIGINS ?? '{}');
}

export interface UiOptions {
  /** Serve the UI from Vite's dev server (React's development build, in StrictMode) instead of dist/. */
  devServer: boolean;
}

export const test = base.extend<object, UiOptions & { uiOrigin: string }>({
  devServer: [false, { option: true, scope: 'worker' }],
  // The origin the pages load from: the service itself, or a dev server of this worker that sends
  // /api on to the service.
  uiOrigin: [
    async ({ devServer }, use) => {
      if (!devServer) return use(baseUrl());
      const server = await startDevServer(baseUrl());
      try {
        await use(server.origin);
      } finally {
        await server.close();
      }
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ uiOrigin }, use) => {
    await use(uiOrigin);
  },
});

/** Logs in through the log-in form, as a person would, and waits for the app shell. */
export async function signIn(page: Page, email = DEMO_EMAIL, password = DEMO_PASSWORD) {
  await page.goto('/login');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Log in' }).click();
  await expect(page).toHaveURL(/\/home$/);
  await expect(page.getByRole('navigation', { name: 'Main' })).toBeVisible();
}

export interface Mail {
  to: string;
  subject: string;
  code?: string;
  link?: string;
}

/** The development mailbox of the stand-in: every mail sent to the address. */
export async function mailbox(request: APIRequestContext, email: string): Promise<Mail[]> {
  const response = await request.get(`/api/dev/mailbox?email=${encodeURIComponent(email)}`);
  expect(response.ok()).toBe(true);
  const body = await response.json();
  return (body.result ?? body) as Mail[];
}

export interface Account {
  email: string;
  password: string;
  username: string;
}

/** Signs a new account up through the service and verifies its address from the mailbox; sign in with `signIn`. */
export async function newVerifiedAccount(prefix = 'e2e'): Promise<Account> {
  const stamp = `${Date.now().toString(36)}${Math.floor(Math.random() * 1e4).toString(36)}`;
  const account = { email: `${prefix}.${stamp}@velto.test`, password: 'Underground9', username: `${prefix}.${stamp}` };
  const api = await requests.newContext({ baseURL: baseUrl(), extraHTTPHeaders: { origin: baseUrl() } });
  try {
    const post = async (path: string, data: unknown) => {
      const response = await api.post(path, { data });
      expect(response.ok(), `${path}: ${await response.text()}`).toBe(true);
    };
    await post('/api/signup/email/web', { email: account.email, password: account.password, username: account.username, profileType: 'user' });
    await post('/api/email/verify/send', {});
    const [mail] = await mailbox(api, account.email);
    await post('/api/email/verify/confirm', { code: mail?.code });
  } finally {
    await api.dispose();
  }
  return account;
}

/** A new verified account signed in in a browser context of its own (close the context when done). */
export interface SignedInPerson {
  account: Account;
  context: BrowserContext;
  page: Page;
}

export async function signedInPerson(browser: Browser, prefix: string): Promise<SignedInPerson> {
  const account = await newVerifiedAccount(prefix);
  const context = await browser.newContext({ baseURL: baseUrl() });
  const page = await context.newPage();
  await signIn(page, account.email, account.password);
  return { account, context, page };
}

/** One call to the service as the page's signed-in user; the result of a successful answer, else it throws. */
export async function callApi<T>(page: Page, method: 'GET' | 'POST', path: string, body?: unknown): Promise<T> {
  const response =
    method === 'GET'
      ? await page.request.get(`${baseUrl()}/api${path}`)
      : await page.request.post(`${baseUrl()}/api${path}`, { data: body ?? {}, headers: { origin: baseUrl() } });
  const json = (await response.json()) as { success: boolean; result: T; error?: { message: string } };
  if (!json.success) throw new Error(`${method} ${path}: ${json.error?.message}`);
  return json.result;
}

/** Presses Tab until `target` has focus (at most 40 times). */
export async function tabTo(page: Page, target: Locator) {
  for (let i = 0; i < 40 && !(await target.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press('Tab');
  await expect(target).toBeFocused();
}

export { expect };

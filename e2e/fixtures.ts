// Shared helpers for the end-to-end flows.
import { test as base, expect, type Page } from '@playwright/test';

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

export const test = base.extend({
  // eslint-disable-next-line no-empty-pattern -- Playwright reads the fixture's dependencies from this pattern
  baseURL: async ({}, use) => {
    await use(baseUrl());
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

export { expect };

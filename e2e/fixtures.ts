// Shared helpers for the end-to-end flows.
import { test as base, expect } from '@playwright/test';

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

export { expect };

/**
 * The catalogue benches' setting: a fresh stand-in (VELTO_BENCH_UI=DIR serves another build of the
 * UI, for before/after figures), Chromium, and one page at 1280 × 800 signed in as the demo listener
 * with the bench's probe script installed before the app runs.
 */
import { chromium, type Browser, type Page } from 'playwright-core';
import { startService, type RunningService } from '../../e2e/service.ts';
import { logIn } from '../support/log-in.ts';

const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';

/** Runs `measure` on a signed-in page and always lets the browser and the service go. */
export async function withBenchPage(probe: string, measure: (page: Page) => Promise<void>): Promise<void> {
  let service: RunningService | null = null;
  let browser: Browser | null = null;
  try {
    service = await startService(process.env.VELTO_BENCH_UI ? ['--ui', process.env.VELTO_BENCH_UI] : []);
    browser = await chromium.launch({
      executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--disable-background-networking'],
    });
    const context = await browser.newContext({ baseURL: service.origins.api, viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript({ content: probe });
    await page.goto('/login');
    await logIn(page, EMAIL, PASSWORD);
    await measure(page);
  } finally {
    await browser?.close();
    await service?.stop();
  }
}

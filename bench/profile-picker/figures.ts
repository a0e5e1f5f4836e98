/**
 * The profile song picker in Chromium against a stand-in service started in-process (serving dist/):
 * six keys typed 50 ms apart into the search field, then the requests that left for the two
 * catalogues once typing stopped. One search asks both catalogues, so a debounced search sends 2.
 * Figures only; nothing passes or fails on speed.
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startService } from '../../service/src/server.ts';

const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';
const KEYS = 'bloomy';
const KEY_GAP_MS = 50;

async function main(): Promise<void> {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-picker-'));
  const service = await startService({
    dataDir, apiPort: 0, storagePort: 0, streamingPort: 0, living: false, quiet: true, pregenerateMedia: false, uiDir: path.resolve('dist'),
  });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const context = await browser.newContext({ baseURL: service.origins.api, viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.goto('/login');
    await page.getByLabel('Email').fill(EMAIL);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Log in' }).click();
    await page.waitForURL(/\/home$/);

    await page.goto('/me/edit?song=1');
    const box = page.getByPlaceholder('Search Velto or Apple Music');
    await box.waitFor();
    const searches: string[] = [];
    page.on('request', (request) => {
      const { pathname } = new URL(request.url());
      if (pathname === '/api/music/velto/search' || pathname === '/api/music/apple/search') searches.push(pathname);
    });
    await box.pressSequentially(KEYS, { delay: KEY_GAP_MS });
    await page.getByText('Searching…').waitFor({ state: 'detached' });
    await page.waitForTimeout(500);
    const velto = searches.filter((p) => p.includes('/velto/')).length;
    console.log(`picker: ${KEYS.length} keys typed ${KEY_GAP_MS} ms apart; Chromium at 1280×800 on ${os.cpus().length} cores`);
    console.log(`  search requests  ${searches.length}   (expected 2: one search, both catalogues; ${velto} Velto, ${searches.length - velto} Apple)`);
  } finally {
    await browser.close();
    await service.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});

/**
 * Profile page figures in Chromium against a stand-in service started in-process (serving dist/),
 * with one public user given 500 posts through the service's database (the API cannot create posts):
 *   opening — a click on the user's link in the home feed to 24 painted cells, divided by the time of
 *             the two answers it waits for (the profile, then its posts), each measured alone;
 *   paging  — answer-to-paint of the 19th "Load more" divided by that of the first;
 *   scroll  — long tasks over 50 ms while scrolling through all 500 cells;
 *   covers  — cover images requested with 500 cells loaded and none scrolled, per cell in view.
 * Figures only; nothing passes or fails on speed.
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium, type Page, type Request } from 'playwright-core';
import { startService } from '../../service/src/server.ts';
import { logIn } from '../support/log-in.ts';

const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';
const POSTS = 500;

const PROBE = `
  window.__VELTO_E2E__ = true;
  const bench = { longTasks: [] };
  window.__bench = bench;
  try {
    new PerformanceObserver((list) => { for (const entry of list.getEntries()) bench.longTasks.push(entry.duration); }).observe({ type: 'longtask', buffered: true });
  } catch {}
`;

interface BenchWindow {
  __bench: { longTasks: number[] };
}

/** The time between the request's start and the end of its answer, in ms. */
function answerMs(request: Request): number {
  return request.timing().responseEnd;
}

const cells = (page: Page) => page.locator('ul[aria-label="Posts"] > li');

async function signedInPage(base: string, browser: import('playwright-core').Browser): Promise<Page> {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript({ content: PROBE });
  await page.goto('/login');
  await logIn(page, EMAIL, PASSWORD);
  return page;
}

/** Waits for `count` grid cells and the frame that paints them; returns performance.now() of that frame. */
async function paintedAt(page: Page, count: number): Promise<number> {
  const handle = await page.waitForFunction<number | false, number>(
    (n) =>
      document.querySelectorAll('ul[aria-label="Posts"] > li').length >= n
        ? new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())))
        : false,
    count,
    { polling: 'raf' },
  );
  return (await handle.jsonValue()) as number;
}

async function main(): Promise<void> {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-profiles-'));
  const service = await startService({
    dataDir, apiPort: 0, storagePort: 0, streamingPort: 0, living: false, quiet: true, pregenerateMedia: false, uiDir: path.resolve('dist'),
  });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const db = service.svc.db;
    const demo = db.prepare('SELECT id FROM users WHERE email = ?').get(EMAIL) as { id: string };
    const owner = db
      .prepare(`SELECT id, username FROM users WHERE is_private = 0 AND id != ? AND profile_type != 'user' ORDER BY username LIMIT 1`)
      .get(demo.id) as { id: string; username: string };
    const held = (db.prepare('SELECT COUNT(*) AS n FROM posts WHERE owner_id = ?').get(owner.id) as { n: number }).n;
    const insert = db.prepare(`INSERT INTO posts (id, owner_id, kind, caption, template, catalog_song_id, velto_track_id, media_json, created_at)
      VALUES (?, ?, 'image', ?, NULL, NULL, NULL, ?, ?)`);
    const now = Date.now();
    db.transaction(() => {
      for (let i = 0; i < POSTS - held; i += 1) {
        insert.run(`pst_bench_${i}`, owner.id, `Bench post ${i + 1}`, JSON.stringify([{ kind: 'image', seed: `bench${i}` }]), new Date(now - i * 1000).toISOString());
      }
    })();
    const base = service.origins.api;
    const page = await signedInPage(base, browser);
    console.log(`profile of @${owner.username} with ${POSTS} posts; Chromium at 1280×800 on ${os.cpus().length} cores`);

    // Opening: the two answers alone, then the click on the user's link to 24 painted cells.
    const profilePath = `/api/users/${encodeURIComponent(owner.username)}`;
    const alone: number[] = [];
    for (const target of [profilePath, `${profilePath}/posts?limit=24`]) {
      const answered = page.waitForResponse((r) => r.url().endsWith(target));
      await page.evaluate((url) => fetch(url).then((r) => r.text()), target);
      alone.push(answerMs((await answered).request()));
    }
    await page.goto('/home');
    const link = page.locator(`a[href="/u/${encodeURIComponent(owner.username)}"]`).first();
    await link.waitFor();
    const startedAt = await link.evaluate((el) => {
      const at = performance.now();
      (el as HTMLElement).click();
      return at;
    });
    const opened = await paintedAt(page, 24);
    const openMs = opened - startedAt;
    console.log('opening');
    console.log(`  click to 24 cells painted  ${openMs.toFixed(0)} ms; the two answers alone ${alone.map((ms) => ms.toFixed(0)).join(' + ')} ms`);
    console.log(`  ratio  ${(openMs / (alone[0]! + alone[1]!)).toFixed(2)}   (goal ≤ 1.5)`);

    // Paging: every "Load more" until all 500 cells are there, answer-to-paint of each.
    const paints: number[] = [];
    for (let n = 24; n < POSTS; n = Math.min(POSTS, n + 24)) {
      const answered = page.waitForResponse((r) => r.url().includes('/posts?') && r.url().includes('cursor='));
      await page.evaluate(() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load more');
        button?.click();
      });
      const response = await answered;
      await response.finished();
      const answerEnd = await page.evaluate(() => performance.now());
      paints.push((await paintedAt(page, Math.min(POSTS, n + 24))) - answerEnd);
    }
    console.log('paging');
    console.log(`  ${paints.length} "Load more" pages; answer to paint, first ${paints[0]!.toFixed(1)} ms, 19th ${paints[18]!.toFixed(1)} ms`);
    console.log(`  ratio 19th / first  ${(paints[18]! / Math.max(paints[0]!, 1)).toFixed(2)}   (goal ≤ 1.5)`);

    // Covers with 500 cells loaded and nothing scrolled: a fresh visit loading every page by script.
    const covers: string[] = [];
    const coverPage = await signedInPage(base, browser);
    coverPage.on('request', (request) => {
      if (request.resourceType() === 'image' && /\/post\//.test(request.url())) covers.push(request.url());
    });
    await coverPage.goto(`/u/${encodeURIComponent(owner.username)}`);
    await paintedAt(coverPage, 24);
    for (let n = 24; n < POSTS; n = Math.min(POSTS, n + 24)) {
      await coverPage.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Load more' && !b.disabled));
      await coverPage.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load more')?.click());
      await paintedAt(coverPage, Math.min(POSTS, n + 24));
    }
    await coverPage.waitForTimeout(1000);
    const inView = await coverPage.evaluate(
      () =>
        [...document.querySelectorAll('ul[aria-label="Posts"] > li')].filter((cell) => {
          const box = cell.getBoundingClientRect();
          return box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
        }).length,
    );
    console.log('covers');
    console.log(`  ${new Set(covers).size} covers requested for ${inView} cells in view  ratio ${(new Set(covers).size / Math.max(inView, 1)).toFixed(2)}   (goal ≤ 4)`);

    // Scrolling through all 500 cells on the first page.
    const before = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
    await cells(page).first().hover();
    const reachedEnd = () => page.evaluate(() => {
      const last = document.querySelector('ul[aria-label="Posts"] > li:last-child');
      return last ? last.getBoundingClientRect().top < innerHeight : true;
    });
    let steps = 0;
    while (!(await reachedEnd()) && steps < 400) {
      await page.mouse.wheel(0, 400);
      await page.waitForTimeout(30);
      steps += 1;
    }
    await page.waitForTimeout(500);
    const after = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
    const durations = await page.evaluate((from) => (window as unknown as BenchWindow).__bench.longTasks.slice(from).map((ms) => Math.round(ms)), before);
    console.log('scroll');
    console.log(`  long tasks over 50 ms while scrolling through ${await cells(page).count()} cells (${steps} wheel steps)  ${after - before}   (expected 0)${durations.length ? `; ${durations.join(', ')} ms` : ''}`);
    // Again, with every cover already loaded: what remains is the page's own work.
    await page.mouse.wheel(0, -1_000_000);
    await page.waitForTimeout(500);
    const again = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
    for (let i = 0; i < steps; i += 1) {
      await page.mouse.wheel(0, 400);
      await page.waitForTimeout(30);
    }
    await page.waitForTimeout(500);
    const end = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
    console.log(`  the same scroll again with the covers loaded  ${end - again}`);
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

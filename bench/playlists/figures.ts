/**
 * Playlist figures in Chromium against the stand-in service on loopback, with a playlist of 2,000
 * items (the service's maximum) built through the add-item endpoint:
 *   scroll  — the page scrolled to its end page by page: long tasks over 50 ms, and the time from a
 *             page's answer to its rows painted, the 66th page against the 2nd;
 *   warm-up — script time of the hover warm-up per animation frame while the pointer moves over
 *             the rows, against the 16.7 ms frame budget;
 *   reload  — a background reload (the held playlist gone stale) answered with the same playlist:
 *             renders it commits of the list (the list element given new props).
 * Figures only; nothing passes or fails on speed.
 */
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { startService, type RunningService } from '../../e2e/service.ts';
import { logIn } from '../support/log-in.ts';

const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';
const ITEMS = 2000;
const FRAME_MS = 16.7;

/**
 * In the page: long tasks; each growth of the track list with its time and the first frame after
 * it; and the script time of every animation-frame callback (the warm-up is the only one that runs
 * while the pointer moves over a still page). Source text, so the page does not depend on this
 * script's compiler.
 */
const PROBE = `
  const bench = { longTasks: [], appends: [], frames: [] };
  window.__bench = bench;
  try {
    new PerformanceObserver((list) => { for (const e of list.getEntries()) bench.longTasks.push(e.duration); }).observe({ type: 'longtask', buffered: true });
  } catch {}
  const nativeFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => nativeFrame((time) => {
    const start = performance.now();
    try { callback(time); } finally { if (bench.recordFrames) bench.frames.push(performance.now() - start); }
  });
  let rows = 0;
  new MutationObserver(() => {
    const list = document.querySelector('section[aria-labelledby="playlist-tracks"] ol');
    const count = list ? list.children.length : 0;
    if (count > rows) {
      const entry = { from: rows, to: count, at: performance.now(), paintedAt: 0 };
      bench.appends.push(entry);
      nativeFrame(() => (entry.paintedAt = performance.now()));
    }
    rows = count;
  }).observe(document, { childList: true, subtree: true });
`;

interface Append {
  from: number;
  to: number;
  at: number;
  paintedAt: number;
}

interface BenchWindow {
  __bench: { longTasks: number[]; appends: Append[]; frames: number[]; recordFrames?: boolean };
}

async function signIn(context: BrowserContext, base: string): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${base}/login`);
  await logIn(page, EMAIL, PASSWORD);
  return page;
}

/** Creates the playlist and adds `ITEMS` tracks, a few requests at a time. */
async function buildPlaylist(page: Page, base: string): Promise<string> {
  const headers = { 'x-requested-via': 'veltowebapp', origin: base };
  const post = async (path: string, data: unknown) => {
    const answer = await page.request.post(`${base}/api${path}`, { data, headers });
    if (!answer.ok()) throw new Error(`${path} answered ${answer.status()}: ${await answer.text()}`);
    return ((await answer.json()) as { result: Record<string, unknown> }).result;
  };
  const found = await (await page.request.get(`${base}/api/music/velto/search?q=a&limit=50`, { headers })).json();
  const tracks = (found.result.tracks as Array<{ id: string; music_url?: string | null }>).filter((t) => t.music_url);
  if (tracks.length === 0) throw new Error('no playable demo track');
  const { playlistId } = (await post('/playlists/create', { name: 'Bench 2000', visibility: 'private', has_image: false })) as { playlistId: string };
  let next = 0;
  const worker = async () => {
    while (next < ITEMS) {
      const i = next;
      next += 1;
      await post(`/playlists/${playlistId}/items/add`, { veltoTrackId: tracks[i % tracks.length]!.id });
    }
  };
  await Promise.all(Array.from({ length: 6 }, worker));
  return playlistId;
}

const median = (values: number[]) => (values.length === 0 ? Number.NaN : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!);

async function scrollFigures(page: Page, playlistId: string): Promise<void> {
  const answers: Array<{ end: number }> = [];
  page.on('requestfinished', (request) => {
    if (new URL(request.url()).pathname === `/api/playlists/${playlistId}`) answers.push({ end: Date.now() });
  });
  await page.goto(`/library/playlists/${playlistId}`);
  const rows = page.locator('section[aria-labelledby="playlist-tracks"] ol > li');
  await rows.nth(29).waitFor();
  const tasksBefore = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
  const started = Date.now();
  for (let stalled = 0; stalled < 40; ) {
    const count = await rows.count();
    if (count >= ITEMS) break;
    // Bring the sentinel into view, as a person scrolling to the end does.
    await page.evaluate(() => document.querySelector('section[aria-labelledby="playlist-tracks"] ol + div')?.scrollIntoView({ block: 'end' }));
    await page.waitForFunction((n) => document.querySelectorAll('section[aria-labelledby="playlist-tracks"] ol > li').length > n, count, { timeout: 5000 }).then(
      () => (stalled = 0),
      () => (stalled += 1),
    );
  }
  const seconds = (Date.now() - started) / 1000;
  const bench = await page.evaluate(() => (window as unknown as BenchWindow).__bench);
  const appends = bench.appends.filter((a) => a.from >= 30);
  const resources = await page.evaluate(
    (path) =>
      (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
        .filter((e) => new URL(e.name).pathname === path && new URL(e.name).search.includes('cursor'))
        .map((e) => e.responseEnd),
    `/api/playlists/${playlistId}`,
  );
  // Page k + 1 is the k-th append; its time runs from its answer's end to the first frame with its rows.
  const appendTime = (k: number) => {
    const append = appends[k - 1];
    const answerEnd = resources[k - 1];
    return append && answerEnd !== undefined ? append.paintedAt - answerEnd : Number.NaN;
  };
  const rowsShown = await rows.count();
  console.log(`playlist of ${ITEMS} items scrolled to its end: ${rowsShown} rows in ${seconds.toFixed(1)} s, ${appends.length} appended pages`);
  console.log(`  long tasks over 50 ms while scrolling  ${bench.longTasks.length - tasksBefore}   (expected 0; longest ${Math.max(0, ...bench.longTasks.slice(tasksBefore)).toFixed(0)} ms)`);
  const second = appendTime(1);
  const sixtySixth = appendTime(65);
  const early = median([1, 2, 3, 4, 5].map(appendTime));
  const late = median([61, 62, 63, 64, 65].map(appendTime));
  console.log(`  answer end → rows painted: page 2 ${second.toFixed(1)} ms, page 66 ${sixtySixth.toFixed(1)} ms, ratio ${(sixtySixth / second).toFixed(2)}   (goal ≤ 1.5)`);
  console.log(`  the same as medians of pages 2–6 and 62–66: ${early.toFixed(1)} ms and ${late.toFixed(1)} ms, ratio ${(late / early).toFixed(2)}`);
  void answers;
}

async function warmUpFigures(page: Page): Promise<void> {
  // A still page: nothing plays, the list is whole; the pointer sweeps over the rows in view.
  const box = await page.locator('section[aria-labelledby="playlist-tracks"] ol').boundingBox();
  if (!box) throw new Error('no track list');
  await page.evaluate(() => document.querySelector('section[aria-labelledby="playlist-tracks"] ol > li:nth-child(1000)')?.scrollIntoView({ block: 'center' }));
  await page.waitForTimeout(300);
  await page.evaluate(() => ((window as unknown as BenchWindow).__bench.recordFrames = true));
  for (let i = 0; i < 120; i += 1) {
    await page.mouse.move(300 + (i % 7) * 40, 150 + ((i * 13) % 500));
    await page.waitForTimeout(20);
  }
  const frames = await page.evaluate(() => {
    const bench = (window as unknown as BenchWindow).__bench;
    bench.recordFrames = false;
    return bench.frames;
  });
  const m = median(frames);
  const sorted = [...frames].sort((a, b) => a - b);
  const p90 = sorted[Math.floor(sorted.length * 0.9)] ?? Number.NaN;
  console.log(`hover warm-up over a list of ${ITEMS} rows: ${frames.length} frames with a pointer move`);
  console.log(`  script time per frame / 16.7 ms: median ${(m / FRAME_MS).toFixed(3)}, 90th percentile ${(p90 / FRAME_MS).toFixed(3)}   (goal ≤ 0.06)`);
}

/**
 * A second context whose clock can jump: the playlist opens, its entry goes stale, and opening it
 * again reloads it in the background while the held list shows. The answer (the same playlist) is
 * held until the list's props are noted, then released; a list that rendered again has new props.
 */
async function reloadFigures(browser: Browser, base: string, playlistId: string): Promise<void> {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 } });
  try {
    await context.clock.install();
    const page = await signIn(context, base);
    await page.goto(`/library/playlists/${playlistId}`);
    const list = page.locator('section[aria-labelledby="playlist-tracks"] ol');
    await list.locator('li').nth(29).waitFor();
    await page.evaluate(() => {
      history.pushState({ idx: 1 }, '', '/library');
      dispatchEvent(new PopStateEvent('popstate', { state: { idx: 1 } }));
    });
    await page.getByRole('heading', { name: 'Library', level: 1 }).waitFor();
    await context.clock.fastForward(91_000);
    let release: () => void = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let reloads = 0;
    await page.route(
      (url) => url.pathname === `/api/playlists/${playlistId}` && !url.search.includes('cursor'),
      async (route) => {
        reloads += 1;
        const answer = await route.fetch();
        await held;
        await route.fulfill({ response: answer });
      },
    );
    await page.evaluate(() => history.back());
    await list.locator('li').nth(29).waitFor();
    await page.waitForFunction(() => true);
    const noted = await page.evaluate(() => {
      const element = document.querySelector('section[aria-labelledby="playlist-tracks"] ol') as (Element & Record<string, unknown>) | null;
      const key = element ? Object.keys(element).find((k) => k.startsWith('__reactProps$')) : undefined;
      (window as unknown as { __notedProps: unknown }).__notedProps = key ? element![key] : null;
      return key !== undefined;
    });
    release();
    await page.waitForResponse((r) => new URL(r.url()).pathname === `/api/playlists/${playlistId}`).catch(() => null);
    await page.waitForTimeout(500);
    const rendered = await page.evaluate(() => {
      const element = document.querySelector('section[aria-labelledby="playlist-tracks"] ol') as (Element & Record<string, unknown>) | null;
      const key = element ? Object.keys(element).find((k) => k.startsWith('__reactProps$')) : undefined;
      return key ? (element![key] === (window as unknown as { __notedProps: unknown }).__notedProps ? 0 : 1) : -1;
    });
    console.log(`identical background reload: ${reloads} reload request(s); renders of the list it committed  ${noted ? rendered : 'unknown'}   (expected 0)`);
  } finally {
    await context.close();
  }
}

async function main(): Promise<void> {
  let service: RunningService | null = null;
  let browser: Browser | null = null;
  try {
    const { loadavg } = await import('node:os');
    console.log(`load average at start: ${loadavg().map((n) => n.toFixed(1)).join(' ')} (figures in wall time; a busy machine inflates them)`);
    service = await startService();
    browser = await chromium.launch({
      executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
    });
    const context = await browser.newContext({ baseURL: service.origins.api, viewport: { width: 1280, height: 800 } });
    await context.addInitScript({ content: PROBE });
    const page = await signIn(context, service.origins.api);
    const built = Date.now();
    const playlistId = await buildPlaylist(page, service.origins.api);
    console.log(`(built the playlist of ${ITEMS} items in ${((Date.now() - built) / 1000).toFixed(1)} s)`);
    await scrollFigures(page, playlistId);
    await warmUpFigures(page);
    await reloadFigures(browser, service.origins.api, playlistId);
  } finally {
    await browser?.close();
    await service?.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

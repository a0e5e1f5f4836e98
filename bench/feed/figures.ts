/**
 * Feed figures in Chromium against a stand-in service started in this process (so that the bench
 * can give its world more posts than the API can create):
 *   paging   — a feed of 260 posts paged through post by post with "Next post": long tasks over
 *              50 ms after the first page, JS heap and DOM nodes at post 200 over those at post 24,
 *              and the most media elements loading beyond their metadata (or playing) at any sample;
 *   opening  — a click on "Home" to the first painted cover, over the time of the /feed/home answer;
 *   post     — a cached post opened as a modal to its painted cell, over the time of GET /posts/{id}
 *              (and the same for a post never loaded before);
 *   thread   — in a thread of 220 top-level comments, drawing the tenth "Load more" page over
 *              drawing the first.
 * Figures only; nothing passes or fails on speed. `figures.ts thread post` runs only those parts;
 * VELTO_BENCH_POSTS pages fewer posts.
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { projectRoot } from '../../service/src/config.ts';
import { startService, type RunningService } from '../../service/src/server.ts';
import { logIn } from '../support/log-in.ts';

const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';
const SAMPLES = Number(process.env.VELTO_BENCH_SAMPLES ?? 5);
const PAGE_TO = Number(process.env.VELTO_BENCH_POSTS ?? 200);
const THREAD_COMMENTS = 220;
/** `figures.ts [paging|opening|post|thread ...]` runs only the named parts. */
const wanted = (part: string) => process.argv.length <= 2 || process.argv.includes(part);

interface Probe {
  longTasks: number[];
  media: Set<HTMLMediaElement>;
  maxLoading: number;
  maxLoadingVideos: number;
  maxFetching: number;
  sample(): void;
}

/**
 * Counts long tasks and watches every media element the page makes (the cells' videos and the
 * preview's own audio element, which is never in the document). Source text: the page must not
 * depend on this script's compiler.
 */
const PROBE = `
  window.__VELTO_E2E__ = true;
  // Functions this script hands to the page keep their names through a helper of its compiler.
  window.__name = window.__name || ((f) => f);
  const bench = { longTasks: [], media: new Set(), maxLoading: 0, maxLoadingVideos: 0, maxFetching: 0 };
  window.__bench = bench;
  try {
    new PerformanceObserver((list) => { for (const entry of list.getEntries()) bench.longTasks.push(entry.duration); }).observe({ type: 'longtask', buffered: true });
  } catch {}
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src');
  Object.defineProperty(HTMLMediaElement.prototype, 'src', {
    configurable: true,
    get() { return src.get.call(this); },
    set(value) { bench.media.add(this); src.set.call(this, value); },
  });
  // What the page lets load beyond metadata: an element with a source that plays, or whose preload
  // asks for more than metadata. What the browser still fetches after the metadata is apart: with
  // preload "metadata" it may take a first frame or a whole short clip of its own accord.
  const allowed = (m) => (m.currentSrc || m.getAttribute('src')) && (!m.paused || (m.preload !== 'metadata' && m.preload !== 'none'));
  const fetching = (m) => (m.currentSrc || m.getAttribute('src')) && m.networkState === HTMLMediaElement.NETWORK_LOADING && m.readyState >= HTMLMediaElement.HAVE_METADATA;
  bench.sample = () => {
    for (const m of document.querySelectorAll('video, audio')) bench.media.add(m);
    let all = 0, videos = 0, browser = 0;
    for (const m of bench.media) {
      if (fetching(m)) browser += 1;
      if (!allowed(m)) continue;
      all += 1;
      if (m.tagName === 'VIDEO') videos += 1;
    }
    bench.maxLoading = Math.max(bench.maxLoading, all);
    bench.maxLoadingVideos = Math.max(bench.maxLoadingVideos, videos);
    bench.maxFetching = Math.max(bench.maxFetching, browser);
  };
  setInterval(() => bench.sample(), 50);
`;

const probe = (page: Page) => page.evaluate(() => {
  const b = (window as unknown as { __bench: Probe }).__bench;
  return { longTasks: b.longTasks.length, maxLoading: b.maxLoading, maxLoadingVideos: b.maxLoadingVideos, maxFetching: b.maxFetching };
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;

/** The bench world: the demo world's posts once more, a month older, so the feed holds 260. */
function doublePosts(service: RunningService): number {
  const { db } = service.svc;
  db.prepare(`INSERT INTO posts (id, owner_id, kind, caption, template, catalog_song_id, velto_track_id, media_json, created_at)
    SELECT id || 'b', owner_id, kind, caption, template, catalog_song_id, velto_track_id, media_json,
      strftime('%Y-%m-%dT%H:%M:%fZ', created_at, '-31 days') FROM posts`).run();
  return (db.prepare('SELECT COUNT(*) AS n FROM posts').get() as { n: number }).n;
}

async function signedInPage(browser: Browser, base: string): Promise<Page> {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 }, reducedMotion: 'reduce' });
  const page = await context.newPage();
  await page.addInitScript({ content: PROBE });
  await page.goto('/login');
  await logIn(page, EMAIL, PASSWORD);
  return page;
}

async function memory(page: Page): Promise<{ heap: number; nodes: number }> {
  const session = await page.context().newCDPSession(page);
  await session.send('HeapProfiler.collectGarbage');
  const { usedSize } = await session.send('Runtime.getHeapUsage');
  const { nodes } = await page.evaluate(() => ({ nodes: document.getElementsByTagName('*').length }));
  await session.detach();
  return { heap: usedSize, nodes };
}

async function pagingFigures(page: Page): Promise<void> {
  await page.goto('/home');
  const feed = page.getByRole('feed', { name: 'Home feed' });
  await feed.getByRole('article').first().waitFor();
  await page.waitForTimeout(500);
  const start = await probe(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async (name: string) => (await cdp.send('Performance.getMetrics')).metrics.find((x) => x.name === name)?.value ?? 0;
  const scriptBefore = await metric('ScriptDuration');
  const next = page.getByRole('button', { name: 'Next post' });
  let at24 = { heap: 0, nodes: 0 };
  for (let position = 1; position < PAGE_TO; position += 1) {
    await next.click();
    // The post in view became the active one once "Previous post" follows it.
    await page.waitForFunction(
      (n) => {
        const slide = document.querySelector(`[role="feed"] article[aria-posinset="${n}"]`);
        const scroller = document.querySelector('[role="feed"]');
        if (!slide || !scroller) return false;
        const a = slide.getBoundingClientRect();
        const b = scroller.getBoundingClientRect();
        return Math.abs(a.top - b.top) < 2;
      },
      position + 1,
    );
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    if (position + 1 === 24) {
      await page.waitForTimeout(300);
      at24 = await memory(page);
    }
  }
  await page.waitForTimeout(300);
  const scriptPerPost = ((await metric('ScriptDuration')) - scriptBefore) * 1000 / (PAGE_TO - 1);
  await cdp.detach();
  const at200 = await memory(page);
  const end = await probe(page);
  const held = await feed.getByRole('article').first().getAttribute('aria-setsize');
  console.log(`paging: ${PAGE_TO} posts with "Next post" (${held} held at the end)`);
  console.log(`  long tasks over 50 ms after the first page  ${end.longTasks - start.longTasks}   (expected 0; a busy machine stretches every task)`);
  console.log(`  page script time per post moved  ${scriptPerPost.toFixed(1)} ms`);
  console.log(`  JS heap at post 200 / post 24  ${(at200.heap / at24.heap).toFixed(2)}   (${(at24.heap / 1e6).toFixed(1)} → ${(at200.heap / 1e6).toFixed(1)} MB; goal ≤ 1.25)`);
  console.log(`  DOM nodes at post 200 / post 24  ${(at200.nodes / at24.nodes).toFixed(2)}   (${at24.nodes} → ${at200.nodes}; goal ≤ 1.25)`);
  console.log(`  media elements let load beyond metadata (playing or preload above "metadata"), most at any 50 ms sample  ${end.maxLoading}   (cell videos ${end.maxLoadingVideos}, goal ≤ 1; a muted video with its song preview is two by design)`);
  console.log(`  media elements the browser still fetched after their metadata, most at any sample  ${end.maxFetching}   (its own choice under preload "metadata")`);
}

/** In the page: the time of the first frame after `ready()` holds, from the moment this is called. */
async function watchPaint(page: Page, selector: string, kind: 'image' | 'element'): Promise<void> {
  await page.evaluate(({ sel, kind: k }) => {
    const w = window as unknown as { __paint: { startedAt: number; paintedAt: number } };
    w.__paint = { startedAt: performance.now(), paintedAt: 0 };
    const ready = () => {
      const found = document.querySelector(sel);
      if (!found) return false;
      return k === 'element' || ((found as HTMLImageElement).complete && (found as HTMLImageElement).naturalWidth > 0);
    };
    const check = () => {
      if (w.__paint.paintedAt > 0) return;
      if (ready()) requestAnimationFrame(() => (w.__paint.paintedAt ||= performance.now()));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }, { sel: selector, kind });
}

interface PaintFigures {
  /** From the action to the painted frame. */
  open: number;
  /** The answer alone, from its request's start to its end. */
  answer: number;
  /** From the action to the request's start: the app's own work before it asks. */
  asked: number;
  /** From the answer's end to the painted frame. */
  afterAnswer: number;
}

async function paintFigures(page: Page, matches: string): Promise<PaintFigures> {
  await page.waitForFunction(() => (window as unknown as { __paint: { paintedAt: number } }).__paint.paintedAt > 0, null, { timeout: 20_000 });
  return page.evaluate((pattern) => {
    const paint = (window as unknown as { __paint: { startedAt: number; paintedAt: number } }).__paint;
    const re = new RegExp(pattern);
    const entry = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find(
      (e) => e.startTime >= paint.startedAt && re.test(new URL(e.name).pathname),
    );
    return {
      open: paint.paintedAt - paint.startedAt,
      answer: entry ? entry.responseEnd - entry.startTime : Number.NaN,
      asked: entry ? entry.startTime - paint.startedAt : Number.NaN,
      afterAnswer: entry ? paint.paintedAt - entry.responseEnd : Number.NaN,
    };
  }, matches);
}

async function openingFigures(page: Page): Promise<void> {
  const runs: PaintFigures[] = [];
  for (let i = 0; i < SAMPLES; i += 1) {
    await page.goto('/settings');
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    await watchPaint(page, '[role="feed"] article[aria-posinset="1"] [data-testid="post-media"] img', 'image');
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Home' }).click();
    runs.push(await paintFigures(page, '/feed/home$'));
  }
  const m = (pick: (f: PaintFigures) => number) => median(runs.map(pick)).toFixed(0);
  console.log(`opening: click on Home → first painted cover ${m((f) => f.open)} ms, /feed/home answer ${m((f) => f.answer)} ms, ratio ${median(runs.map((f) => f.open / f.answer)).toFixed(2)}   (median of ${SAMPLES}; goal ≤ 1.5)`);
  console.log(`  of which click → request start ${m((f) => f.asked)} ms, answer end → painted cover ${m((f) => f.afterAnswer)} ms`);
}

async function openModal(page: Page, id: string): Promise<void> {
  await page.evaluate((url) => {
    history.pushState({ usr: { backgroundLocation: { pathname: '/discover' } }, key: `bench${Date.now()}`, idx: history.length }, '', url);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, `/p/${encodeURIComponent(id)}`);
}

async function postFigures(page: Page, ids: string[]): Promise<void> {
  const cached: number[] = [];
  const fresh: number[] = [];
  let paintedFirst = 0;
  const cell = '[aria-modal="true"] [data-testid="post-media"]';
  for (let i = 0; i < SAMPLES && 2 * i + 1 < ids.length; i += 1) {
    const [seen, unseen] = [ids[2 * i]!, ids[2 * i + 1]!];
    // Load one post once (the cache keeps it), go elsewhere in the app, then open it as a modal.
    await page.goto(`/p/${encodeURIComponent(seen)}`);
    await page.locator('[data-testid="post-media"]').first().waitFor();
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Discover' }).click();
    await page.getByRole('region', { name: 'For You' }).waitFor();
    await watchPaint(page, cell, 'element');
    await openModal(page, seen);
    const hit = await paintFigures(page, `/posts/${seen}$`);
    cached.push(hit.open / hit.answer);
    if (hit.afterAnswer < 0) paintedFirst += 1;
    await page.goBack();
    await page.locator(cell).waitFor({ state: 'detached' });
    await watchPaint(page, cell, 'element');
    await openModal(page, unseen);
    const miss = await paintFigures(page, `/posts/${unseen}$`);
    fresh.push(miss.open / miss.answer);
  }
  console.log(`post: cached post opened as a modal → painted cell / GET /posts/{id}  ${median(cached).toFixed(2)}   (median of ${cached.length}; goal < 1)`);
  console.log(`  cached cell painted before its load answered  ${paintedFirst} of ${cached.length}`);
  console.log(`  a post never loaded before, the same ratio  ${median(fresh).toFixed(2)}   (for comparison)`);
}

async function threadFigures(page: Page, service: RunningService): Promise<void> {
  const { db } = service.svc;
  const track = db.prepare(`SELECT t.id FROM velto_tracks t WHERE NOT EXISTS (SELECT 1 FROM comments c WHERE c.target_type = 'track' AND c.target_id = t.id) LIMIT 1`).get() as { id: string };
  // Through the API as the page itself calls it (with its anti-forgery token).
  const failed = await page.evaluate(async ({ id, count }) => {
    const token = decodeURIComponent(document.cookie.split('; ').find((c) => c.startsWith('csrfToken='))?.slice('csrfToken='.length) ?? '');
    for (let i = 0; i < count; i += 1) {
      const answer = await fetch(`/api/music/velto/songs/${id}/comments/create`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', 'x-requested-via': 'veltowebapp', 'x-csrf-token': token },
        body: JSON.stringify({ kind: 'text', text: `Bench comment ${i + 1}` }),
      });
      if (!answer.ok) return `comment ${i + 1}: ${answer.status} ${await answer.text()}`;
    }
    return null;
  }, { id: track.id, count: THREAD_COMMENTS });
  if (failed) throw new Error(failed);
  await page.goto(`/tracks/${track.id}/comments`);
  await page.getByRole('article').first().waitFor();
  const draws: number[] = [];
  for (let k = 1; k <= 10; k += 1) {
    const more = page.getByRole('button', { name: 'Load more', exact: true });
    await more.waitFor();
    const before = await page.getByRole('article').count();
    const figures = await page.evaluate((held) => new Promise<{ draw: number; total: number }>((resolve) => {
      const started = performance.now();
      const done = () => {
        const entry = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find(
          (e) => e.startTime >= started && /\/comments$/.test(new URL(e.name).pathname),
        );
        const painted = performance.now();
        resolve({ draw: entry ? painted - entry.responseEnd : Number.NaN, total: painted - started });
      };
      const observer = new MutationObserver(() => {
        if (document.querySelectorAll('article').length <= held) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(done, 0));
      });
      observer.observe(document.body, { childList: true, subtree: true });
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load more');
      button?.click();
    }), before);
    draws.push(figures.draw);
  }
  const rows = await page.getByRole('article').count();
  console.log(`thread: ${THREAD_COMMENTS} top-level comments, pages of 20 (${rows} rows drawn after 10 "Load more")`);
  console.log(`  answer end → painted rows, first "Load more" ${draws[0]!.toFixed(1)} ms, tenth ${draws[9]!.toFixed(1)} ms, ratio ${(draws[9]! / draws[0]!).toFixed(2)}   (goal ≤ 1.5)`);
}

async function main(): Promise<void> {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-feed-bench-'));
  let service: RunningService | null = null;
  let browser: Browser | null = null;
  try {
    service = await startService({
      dataDir, reset: true, apiPort: 0, storagePort: 0, streamingPort: 0, living: false, quiet: true, pregenerateMedia: false, world: 'full',
      uiDir: path.join(projectRoot, 'dist'),
    });
    const posts = doublePosts(service);
    console.log(`Bench world: ${posts} posts in the demo account's feed.`);
    browser = await chromium.launch({
      executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--disable-background-networking'],
    });
    const page = await signedInPage(browser, service.origins.api);
    if (wanted('paging')) await pagingFigures(page);
    if (wanted('opening')) await openingFigures(page);
    const ids = (service.svc.db.prepare('SELECT id FROM posts ORDER BY created_at DESC LIMIT 40 OFFSET 100').all() as { id: string }[]).map((r) => r.id);
    if (wanted('post')) await postFigures(page, ids);
    if (wanted('thread')) await threadFigures(page, service);
  } finally {
    await browser?.close();
    await service?.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

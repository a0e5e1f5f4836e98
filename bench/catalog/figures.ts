/**
 * Catalogue figures in Chromium against the stand-in service on loopback:
 *   lyrics  — the now-playing panel following 120 lines sought one by one: transform writes and
 *             script time per line change, long tasks while it follows and while the page is wheeled;
 *   search  — suggestion requests while 12 characters are typed 80 ms apart, and the end of the
 *             suggestions answer and of the search answer to the first frame painted with their
 *             rows, in page time (medians of several rounds);
 *   opening — a click on "Discover" to the first painted tile, and an in-app link to an album to its
 *             painted title, each from the click event and divided by its own answer's time, with
 *             the phases (click to request, the answer, answer to paint) as medians of several rounds.
 * Figures only; nothing passes or fails on speed.
 */
import type { Page } from 'playwright-core';
import { withBenchPage } from './session.ts';

const FRAME_MS = 16.7;
const LINES = 120;

interface Track {
  id: string;
  owner_id?: string;
  music_url?: string | null;
  duration_ms?: number | null;
}

interface BenchWindow {
  __veltoPlayer: { seek(fraction: number): void; togglePlay(): void; state(): { isPlaying: boolean }; clock(): { duration: number } };
  __bench: { longTasks: number[]; writes: number };
}

/** Counts long tasks and writes of the lyrics column's style. Source text: the page must not depend on this script's compiler. */
const PROBE = `
  window.__VELTO_E2E__ = true;
  const bench = { longTasks: [], writes: 0 };
  window.__bench = bench;
  try {
    new PerformanceObserver((list) => { for (const entry of list.getEntries()) bench.longTasks.push(entry.duration); }).observe({ type: 'longtask', buffered: true });
  } catch {}
  new MutationObserver((records) => {
    for (const record of records) if (record.attributeName === 'style' && record.target.style && record.target.style.transform) bench.writes += 1;
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['style'] });
`;

async function lyricsFigures(page: Page): Promise<void> {
  const session = await (await page.request.get('/api/session')).json();
  const { result } = await (await page.request.get('/api/music/velto/search?q=a&limit=30')).json();
  const track = (result.tracks as Track[]).find((t) => t.music_url && t.owner_id !== session.result.user.id && (t.duration_ms ?? 0) > 60_000);
  if (!track) throw new Error('no playable demo track');
  const length = track.duration_ms!;
  const lines = Array.from({ length: LINES }, (_, i) => ({ t: Math.floor((i * length) / LINES), e: `Line ${i + 1} of the benchmark`, o: '' }));
  await page.route(/\/api\/music\/velto\/songs\/[^/]+\/lyrics$/, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ success: true, result: { lyrics: { is_synced: true, original_language: 'en', lyrics_json: lines } } }) }),
  );
  await page.goto(`/tracks/${track.id}`);
  await page.getByRole('button', { name: 'Play', exact: true }).first().click();
  await page.getByText('Line 1 of the benchmark', { exact: true }).first().waitFor();
  await page.waitForFunction(() => (window as unknown as BenchWindow).__veltoPlayer.clock().duration > 0);
  await page.evaluate(() => {
    const hook = (window as unknown as BenchWindow).__veltoPlayer;
    if (hook.state().isPlaying) hook.togglePlay();
  });
  await page.waitForTimeout(300);
  const before = await page.evaluate(() => ({ ...(window as unknown as BenchWindow).__bench, longTasks: [...(window as unknown as BenchWindow).__bench.longTasks] }));
  const steps = 60;
  const scriptTimes: number[] = [];
  for (let i = 1; i <= steps; i += 1) {
    const ms = await page.evaluate(
      ({ t, total }) =>
        new Promise<number>((resolve) => {
          const start = performance.now();
          (window as unknown as BenchWindow).__veltoPlayer.seek((t + 50) / total);
          // The synchronous work of the seek and its redraw, measured to the next frame's start.
          requestAnimationFrame(() => resolve(performance.now() - start));
        }),
      { t: lines[i]!.t, total: length },
    );
    scriptTimes.push(ms);
    await page.waitForTimeout(30);
  }
  const after = await page.evaluate(() => (window as unknown as BenchWindow).__bench);
  const sorted = [...scriptTimes].sort((a, b) => a - b);
  console.log(`lyrics follow: ${steps} line changes`);
  console.log(`  transform writes per line change  ${((after.writes - before.writes) / steps).toFixed(2)}   (goal 1.0)`);
  console.log(`  seek to next frame, median / 16.7 ms  ${(sorted[Math.floor(sorted.length / 2)]! / FRAME_MS).toFixed(2)}   (an upper bound of the panel's script time; goal ≤ 0.1)`);
  console.log(`  long tasks over 50 ms while following  ${after.longTasks.length - before.longTasks.length}   (goal 0)`);
  // Ticks that keep the line write nothing.
  const idle = await page.evaluate(async () => {
    const bench = (window as unknown as BenchWindow).__bench;
    const start = bench.writes;
    const hook = (window as unknown as BenchWindow).__veltoPlayer;
    hook.togglePlay();
    await new Promise((resolve) => setTimeout(resolve, 300));
    hook.togglePlay();
    return bench.writes - start;
  });
  console.log(`  transform writes during 300 ms of play inside one line  ${idle}   (0 unless a line started)`);
  await page.goto(`/tracks/${track.id}/lyrics`);
  await page.getByRole('button', { name: 'Line 1 of the benchmark', exact: true }).waitFor();
  const tasksBefore = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
  const list = page.getByRole('list', { name: 'Lyrics' });
  await list.hover();
  for (let i = 0; i < 20; i += 1) {
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(40);
  }
  const tasksAfter = await page.evaluate(() => (window as unknown as BenchWindow).__bench.longTasks.length);
  console.log(`  long tasks over 50 ms while the page is wheeled  ${tasksAfter - tasksBefore}   (expected 0)`);
  await page.unroute(/\/api\/music\/velto\/songs\/[^/]+\/lyrics$/);
}

/**
 * Arms the page for one answer: every change of the DOM from now on is noted with the time of the
 * next animation frame after it (when that frame's callbacks run); `afterAnswer` then reads the first such frame after the answer's end.
 */
async function watchChanges(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __changes: { armedAt: number; frames: Array<[number, number]> } };
    w.__changes = { armedAt: performance.now(), frames: [] };
    new MutationObserver(() => {
      const changedAt = performance.now();
      requestAnimationFrame(() => w.__changes.frames.push([changedAt, performance.now()]));
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

/** Answer end → the first frame painted with a change made after it, in page time (no harness round trip). */
async function afterAnswer(page: Page, suffix: string): Promise<number> {
  await page.waitForTimeout(300);
  return page.evaluate((path) => {
    const changes = (window as unknown as { __changes: { armedAt: number; frames: Array<[number, number]> } }).__changes;
    const entries = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
      (e) => e.startTime >= changes.armedAt && new URL(e.name).pathname.endsWith(path),
    );
    const entry = entries[entries.length - 1];
    if (!entry) return Number.NaN;
    const frame = changes.frames.find(([changedAt]) => changedAt >= entry.responseEnd);
    return frame ? frame[1] - entry.responseEnd : Number.NaN;
  }, suffix);
}

async function searchFigures(page: Page): Promise<void> {
  let suggestionRequests = 0;
  page.on('request', (request) => {
    if (new URL(request.url()).pathname.endsWith('/search/suggestions')) suggestionRequests += 1;
  });
  const suggested: number[] = [];
  const searched: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto('/discover');
    await page.getByRole('region', { name: 'For You' }).waitFor();
    const box = page.getByRole('searchbox', { name: 'Search' });
    await box.click();
    const before = suggestionRequests;
    await watchChanges(page);
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/search/suggestions'));
    await box.pressSequentially('afterglow st', { delay: 80 });
    await answered;
    suggested.push(await afterAnswer(page, '/search/suggestions'));
    if (round === 0) console.log(`search: suggestion requests while 12 characters are typed 80 ms apart  ${suggestionRequests - before}   (expected 1)`);
    await box.fill('after');
    await page.waitForTimeout(400);
    await watchChanges(page);
    const done = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/search'));
    await box.press('Enter');
    await done;
    await page.getByRole('heading', { level: 2 }).first().waitFor();
    searched.push(await afterAnswer(page, '/search'));
  }
  const frames = (values: number[]) => `${(median(values) / FRAME_MS).toFixed(2)} (per round ${values.map((v) => (v / FRAME_MS).toFixed(1)).join(' ')})`;
  console.log(`  suggestions answer end → painted list, frames of 16.7 ms, median of ${ROUNDS}  ${frames(suggested)}   (goal ≤ 2)`);
  console.log(`  search answer end → painted groups, frames of 16.7 ms, median of ${ROUNDS}  ${frames(searched)}   (goal ≤ 2)`);
}

/** One opening, in page time: the start (the click event, or the address change), the request, and the first frame painted with the content. */
interface Opening {
  open: number;
  requestStart: number;
  answer: number;
  afterAnswer: number;
}

/**
 * Arms the page: the start is the first click (or the mark set by `startNow`), and the paint is the
 * first frame after an element matching `selector` appears.
 */
async function watchPaint(page: Page, selector: string): Promise<void> {
  await page.evaluate((sel) => {
    const w = window as unknown as { __paint: { armedAt: number; startedAt: number; paintedAt: number } };
    w.__paint = { armedAt: performance.now(), startedAt: 0, paintedAt: 0 };
    document.addEventListener('click', () => (w.__paint.startedAt = performance.now()), { capture: true, once: true });
    const observer = new MutationObserver(() => {
      if (!document.querySelector(sel)) return;
      observer.disconnect();
      requestAnimationFrame(() => (w.__paint.paintedAt = performance.now()));
    });
    observer.observe(document.body, { childList: true, subtree: true });
  }, selector);
}

async function paintFigures(page: Page, path: string): Promise<Opening> {
  await page.waitForFunction(() => (window as unknown as { __paint: { paintedAt: number } }).__paint.paintedAt > 0);
  return page.evaluate((suffix) => {
    const paint = (window as unknown as { __paint: { armedAt: number; startedAt: number; paintedAt: number } }).__paint;
    const entry = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find(
      (e) => e.startTime >= paint.armedAt && new URL(e.name).pathname.endsWith(suffix),
    );
    if (!entry) return { open: Number.NaN, requestStart: Number.NaN, answer: Number.NaN, afterAnswer: Number.NaN };
    return {
      open: paint.paintedAt - paint.startedAt,
      requestStart: entry.startTime - paint.startedAt,
      answer: entry.responseEnd - entry.startTime,
      afterAnswer: paint.paintedAt - entry.responseEnd,
    };
  }, path);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

function printOpenings(label: string, answerName: string, rounds: Opening[]): void {
  const pick = (key: keyof Opening) => median(rounds.map((r) => r[key]));
  const ratios = rounds.map((r) => r.open / r.answer);
  console.log(
    `${label}: median of ${rounds.length}: start → request ${pick('requestStart').toFixed(0)} ms, ${answerName} answer ${pick('answer').toFixed(0)} ms, ` +
      `answer end → painted ${pick('afterAnswer').toFixed(0)} ms, whole ${pick('open').toFixed(0)} ms; ratio ${median(ratios).toFixed(2)} (per round ${ratios.map((r) => r.toFixed(2)).join(' ')})   (goal ≤ 1.5)`,
  );
  console.log(`    answer end → painted, frames of 16.7 ms  ${(pick('afterAnswer') / FRAME_MS).toFixed(2)}   (goal ≤ 2)`);
}

const ROUNDS = 7;

async function openingFigures(page: Page): Promise<void> {
  const discover: Opening[] = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    await page.goto('/home');
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    await page.waitForTimeout(500);
    await watchPaint(page, 'section[aria-label="For You"] a');
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Discover' }).click();
    discover.push(await paintFigures(page, '/discover'));
  }
  printOpenings('opening: click on Discover → first painted tile', '/discover', discover);
  const { result } = await (await page.request.get('/api/search?q=e&perTypeLimit=5')).json();
  const album = result.results.albums[0] as { source_id: string; name: string };
  const albums: Opening[] = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    await page.goto('/home');
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    await page.waitForTimeout(500);
    await watchPaint(page, 'article h1');
    // An in-app link to the album, clicked like any other.
    await page.evaluate((url) => {
      const link = document.createElement('a');
      link.href = url;
      link.textContent = 'Bench album';
      link.addEventListener('click', (event) => {
        event.preventDefault();
        history.pushState({ idx: 1 }, '', url);
        dispatchEvent(new PopStateEvent('popstate', { state: { idx: 1 } }));
        link.remove();
      });
      document.body.append(link);
      link.click();
    }, `/albums/apple/${encodeURIComponent(album.source_id)}`);
    albums.push(await paintFigures(page, `/albums/${encodeURIComponent(album.source_id)}`));
  }
  printOpenings('  in-app navigation to an album → painted title', 'appleAlbum', albums);
}

async function main(): Promise<void> {
  const { loadavg } = await import('node:os');
  console.log(`load average at start: ${loadavg().map((n) => n.toFixed(1)).join(' ')} (figures in wall time; a busy machine inflates every ratio)`);
  await withBenchPage(PROBE, async (page) => {
    // VELTO_BENCH_ONLY=lyrics|search|opening runs one part.
    const only = process.env.VELTO_BENCH_ONLY;
    if (!only || only === 'lyrics') await lyricsFigures(page);
    if (!only || only === 'search') await searchFigures(page);
    if (!only || only === 'opening') await openingFigures(page);
  });
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

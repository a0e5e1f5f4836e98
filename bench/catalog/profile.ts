/**
 * The catalogue's profile in Chromium against the stand-in service on loopback: for each answer of
 * the openings (Discover, an album) and for each line change of the
 * lyrics following a song, the main thread's own time split into script, style, layout, paint, image
 * decoding and garbage collection (from the browser's trace), its tasks over 50 ms, and the React
 * components rendered. These count work, so they compare across runs on a loaded machine where wall
 * times do not. VELTO_BENCH_CPU=1 adds the functions with the most own time (a sampling profile).
 * Figures only; nothing passes or fails on speed.
 */
import type { Page } from 'playwright-core';
import { withBenchPage } from './session.ts';
import { RENDER_COUNTER, Trace, addBreakdowns, breakdownText, renderCount, renderDelta, type Breakdown, type RenderCount, type Spans } from './trace.ts';

const ROUNDS = 5;
const LINES = 120;

interface PlayerHook {
  __veltoPlayer: { seek(fraction: number): void; togglePlay(): void; state(): { isPlaying: boolean }; clock(): { duration: number } };
}

/** Page time → trace time: a mark set now, found again in the trace. */
async function anchor(page: Page, name: string): Promise<number> {
  return page.evaluate((n) => performance.mark(n).startTime, name);
}

function toTrace(spans: Spans, mark: string, markPageTime: number, pageTime: number): number {
  return spans.markTs(mark)! + (pageTime - markPageTime) * 1000;
}

function topRendered(count: RenderCount, per: number): string {
  return Object.entries(count.byName)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 6)
    .map(([name, n]) => `${name} ${(n / per).toFixed(1)}`)
    .join(', ');
}

function report(label: string, rounds: number, total: Breakdown, renders: RenderCount): void {
  console.log(`${label}, per ${rounds > 1 ? `one of ${rounds}` : 'one'}:`);
  const median = (xs: number[]) => (xs.length ? [...xs].sort((a, b) => a - b)[xs.length >> 1]!.toFixed(0) : '-');
  console.log(`    main thread CPU ${breakdownText(total, rounds)}`);
  console.log(`    tasks over 50 ms: ${total.longTasks.length} in all, median length ${median(total.longTasks)} ms of which the main thread ran ${median(total.longTaskCpu)} ms`);
  console.log(`    React: ${(renders.commits / rounds).toFixed(1)} commits, ${(renders.rendered / rounds).toFixed(1)} components rendered (${topRendered(renders, rounds)})`);
}

const EMPTY: Breakdown = { script: 0, style: 0, layout: 0, paint: 0, decode: 0, gc: 0, other: 0, longTasks: [], longTaskCpu: [] };
const NO_RENDERS: RenderCount = { commits: 0, rendered: 0, byName: {} };

function addRenders(a: RenderCount, b: RenderCount): RenderCount {
  const byName = { ...a.byName };
  for (const [name, n] of Object.entries(b.byName)) byName[name] = (byName[name] ?? 0) + n;
  return { commits: a.commits + b.commits, rendered: a.rendered + b.rendered, byName };
}

/** A sampling profile of the page's script while `during` runs (VELTO_BENCH_CPU=1), its top functions printed. */
async function cpuProfile<T>(page: Page, during: () => Promise<T>): Promise<T> {
  if (!process.env.VELTO_BENCH_CPU) return during();
  const cpu = await page.context().newCDPSession(page);
  await cpu.send('Profiler.enable');
  await cpu.send('Profiler.setSamplingInterval', { interval: 200 });
  await cpu.send('Profiler.start');
  const value = await during();
  printCpu(((await cpu.send('Profiler.stop')) as { profile: CpuProfile }).profile);
  await cpu.detach();
  return value;
}

/** The page's work from the answer's end to the first frame after it shows `selector`, over several rounds. */
async function answerRounds(page: Page, label: string, suffix: string, selector: string, open: (round: number) => Promise<void>, prepare: () => Promise<void>): Promise<void> {
  let total = EMPTY;
  let renders = NO_RENDERS;
  for (let round = 0; round < ROUNDS; round += 1) {
    await prepare();
    await page.evaluate((sel) => {
      const w = window as unknown as { __shown: number };
      w.__shown = 0;
      const observer = new MutationObserver(() => {
        if (!document.querySelector(sel)) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => (w.__shown = performance.now())));
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    }, selector);
    const trace = await Trace.start(page);
    const mark = `answer-${round}`;
    const markAt = await anchor(page, mark);
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith(suffix));
    await (round === 0 ? cpuProfile : (_: Page, f: () => Promise<void>) => f())(page, async () => {
      await open(round);
      await answered;
      await page.waitForFunction(() => (window as unknown as { __shown: number }).__shown > 0, undefined, { timeout: 90_000 });
    });
    const [end, shown] = await page.evaluate((path) => {
      const entries = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter((e) => new URL(e.name).pathname.endsWith(path));
      return [entries[entries.length - 1]!.responseEnd, (window as unknown as { __shown: number }).__shown];
    }, suffix);
    const spans = await trace.stop();
    total = addBreakdowns(total, spans.between(toTrace(spans, mark, markAt, end), toTrace(spans, mark, markAt, shown)));
  }
  // Renders are counted per whole opening (the answer's commit is most of it).
  for (let round = 0; round < ROUNDS; round += 1) {
    await prepare();
    const before = await renderCount(page);
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname.endsWith(suffix));
    await open(round);
    await answered;
    await page.locator(selector).first().waitFor();
    await page.waitForTimeout(300);
    renders = addRenders(renders, renderDelta(before, await renderCount(page)));
  }
  report(`${label}: answer end → first frame with it (React: the whole opening)`, ROUNDS, total, renders);
}

async function openings(page: Page): Promise<void> {
  const home = async () => {
    await page.goto('/home');
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    await page.waitForTimeout(400);
  };
  await answerRounds(page, 'Discover opening', '/discover', 'section[aria-label="For You"] a', () => page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Discover' }).click(), home);
  const { result } = await (await page.request.get('/api/search?q=e&perTypeLimit=5')).json();
  const album = result.results.albums[0] as { source_id: string };
  const url = `/albums/apple/${encodeURIComponent(album.source_id)}`;
  await answerRounds(
    page,
    'Album opening',
    `/albums/${encodeURIComponent(album.source_id)}`,
    'article h1',
    () =>
      page.evaluate((to) => {
        history.pushState({ idx: 1 }, '', to);
        dispatchEvent(new PopStateEvent('popstate', { state: { idx: 1 } }));
      }, url),
    home,
  );
}

async function lyrics(page: Page): Promise<void> {
  const session = await (await page.request.get('/api/session')).json();
  const { result } = await (await page.request.get('/api/music/velto/search?q=a&limit=30')).json();
  const track = (result.tracks as Array<{ id: string; owner_id?: string; music_url?: string | null; duration_ms?: number | null }>).find(
    (t) => t.music_url && t.owner_id !== session.result.user.id && (t.duration_ms ?? 0) > 60_000,
  );
  if (!track) throw new Error('no playable demo track');
  const length = track.duration_ms!;
  const lines = Array.from({ length: LINES }, (_, i) => ({ t: Math.floor((i * length) / LINES), e: `Line ${i + 1} of the benchmark`, o: '' }));
  await page.route(/\/api\/music\/velto\/songs\/[^/]+\/lyrics$/, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ success: true, result: { lyrics: { is_synced: true, original_language: 'en', lyrics_json: lines } } }) }),
  );
  for (const where of [`/tracks/${track.id}`, `/tracks/${track.id}/lyrics`]) {
    await page.goto(`/tracks/${track.id}`);
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    await page.getByText('Line 1 of the benchmark', { exact: true }).first().waitFor();
    await page.waitForFunction(() => (window as unknown as PlayerHook).__veltoPlayer.clock().duration > 0);
    if (where.endsWith('/lyrics')) {
      await page.getByRole('button', { name: 'Show all lyrics' }).click();
      await page.getByRole('list', { name: 'Lyrics' }).waitFor();
    }
    await page.evaluate(() => {
      const hook = (window as unknown as PlayerHook).__veltoPlayer;
      if (hook.state().isPlaying) hook.togglePlay();
    });
    await page.waitForTimeout(300);
    const steps = 30;
    const before = await renderCount(page);
    const trace = await Trace.start(page);
    const markAt = await anchor(page, 'lyrics');
    await cpuProfile(page, async () => {
      for (let i = 1; i <= steps; i += 1) {
        await page.evaluate(({ t, total }) => (window as unknown as PlayerHook).__veltoPlayer.seek((t + 50) / total), { t: lines[i]!.t, total: length });
        await page.waitForTimeout(60);
      }
    });
    const endAt = await page.evaluate(() => performance.now());
    const spans = await trace.stop();
    const renders = renderDelta(before, await renderCount(page));
    const work = spans.between(spans.markTs('lyrics')!, toTrace(spans, 'lyrics', markAt, endAt));
    report(`Lyrics following on ${where.endsWith('/lyrics') ? 'the lyrics page' : 'the track page (the panel)'}: ${steps} line changes by seeking`, steps, work, renders);
  }
  await page.unroute(/\/api\/music\/velto\/songs\/[^/]+\/lyrics$/);
}

interface CpuProfile {
  nodes: Array<{ id: number; callFrame: { functionName: string; url: string; lineNumber: number }; hitCount?: number }>;
  samples: number[];
  timeDeltas: number[];
}

function printCpu(profile: CpuProfile): void {
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const own = new Map<string, number>();
  profile.samples.forEach((id, i) => {
    const frame = byNode.get(id)!.callFrame;
    const key = `${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber + 1}`;
    own.set(key, (own.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  console.log('    most own time:');
  for (const [key, ms] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`      ${ms.toFixed(1).padStart(7)} ms  ${key}`);
}

async function main(): Promise<void> {
  const { loadavg } = await import('node:os');
  console.log(`profile; load average at start: ${loadavg().map((n) => n.toFixed(1)).join(' ')} (own times per answer count work; they still swell on a busy machine)`);
  await withBenchPage('window.__VELTO_E2E__ = true;' + RENDER_COUNTER, async (page) => {
    const only = process.env.VELTO_BENCH_ONLY;
    if (!only || only === 'lyrics') await lyrics(page);
    if (!only || only === 'opening') await openings(page);
  });
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

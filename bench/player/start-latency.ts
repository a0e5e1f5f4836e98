/**
 * Time from a click on play to the audio element's "playing" event, in Chromium against the
 * stand-in service's streaming origin on loopback:
 *   cold    — a track page's "Play" for audio the browser never fetched;
 *   warmed  — "Next" to the queue head that the player warmed while the previous item played;
 *   local   — a plain audio element playing the same bytes from a local (blob) URL.
 * Figures only; nothing passes or fails on speed.
 */
import { chromium, type Browser, type Page } from 'playwright-core';
import { startService, type RunningService } from '../../e2e/service.ts';
import { logIn } from '../support/log-in.ts';

const SAMPLES = Number(process.env.VELTO_BENCH_SAMPLES ?? 7);
const EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';

interface Track {
  id: string;
  name: string;
  owner_id?: string;
  music_url?: string | null;
}

/** Page-clock marks of one start: the click, the end of its handling, play(), then the element's events. */
interface Marks {
  clickAt: number;
  handledAt: number;
  playAt: number;
  metadataAt: number;
  canPlayAt: number;
  playingAt: number;
}

/** What the page exposes: the player's automation hook and the probe's marks. */
interface BenchWindow {
  __veltoPlayer?: {
    playQueue(items: unknown[], options?: { source?: string }): void;
    itemFromVeltoTrack(track: unknown): unknown;
  };
  __bench?: Marks;
}

/**
 * Marks the click and the first "playing" of an audible element (warm-up elements are muted and
 * never play). Kept as source text: the page must not depend on helpers of this script's compiler.
 */
const PROBE = `
  window.__VELTO_E2E__ = true;
  const bench = { clickAt: 0, handledAt: 0, playAt: 0, metadataAt: 0, canPlayAt: 0, playingAt: 0 };
  window.__bench = bench;
  document.addEventListener('click', () => {
    bench.clickAt = performance.now();
    bench.playAt = bench.metadataAt = bench.canPlayAt = bench.playingAt = 0;
  }, true);
  // Bubbling on the document: runs once the app's own click handling (and its render) is done.
  document.addEventListener('click', () => {
    bench.handledAt = performance.now();
  });
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    if (!this.muted) {
      if (bench.playAt === 0) bench.playAt = performance.now();
      const mark = (name) => () => {
        if (bench[name] === 0) bench[name] = performance.now();
      };
      if (this.readyState >= 1) mark('metadataAt')();
      else this.addEventListener('loadedmetadata', mark('metadataAt'), { once: true });
      if (this.readyState >= 3) mark('canPlayAt')();
      else this.addEventListener('canplay', mark('canPlayAt'), { once: true });
      this.addEventListener('playing', () => {
        if (bench.playingAt === 0) bench.playingAt = performance.now();
      }, { once: true });
    }
    return play.call(this);
  };
`;

/** Where a start's time went: click to play(), play() to metadata, to "canplay", to "playing". */
type Phases = [number, number, number, number];

/** Milliseconds from the click to "playing", and to the end of the page's own click handling. */
async function measured(page: Page, click: () => Promise<void>, handling?: number[], phases?: Phases[]): Promise<number> {
  await click();
  await page.waitForFunction(() => ((window as unknown as BenchWindow).__bench?.playingAt ?? 0) > 0, undefined, { timeout: 15_000 });
  const marks = await page.evaluate(() => (window as unknown as BenchWindow).__bench!);
  handling?.push(marks.handledAt - marks.clickAt);
  // An event that came before play() counts as at play().
  const metadata = Math.max(marks.metadataAt, marks.playAt);
  const canPlay = Math.max(marks.canPlayAt, metadata);
  phases?.push([marks.playAt - marks.clickAt, metadata - marks.playAt, canPlay - metadata, marks.playingAt - canPlay]);
  return marks.playingAt - marks.clickAt;
}

function phaseLine(label: string, phases: Phases[]): string {
  const median = (i: number) => {
    const sorted = phases.map((p) => p[i]!).sort((a, b) => a - b);
    return (sorted[Math.floor(sorted.length / 2)] ?? Number.NaN).toFixed(1).padStart(6);
  };
  return `${label.padEnd(9)} click→play() ${median(0)}   →metadata ${median(1)}   →canplay ${median(2)}   →playing ${median(3)}   (medians, ms)`;
}

async function newSignedInPage(browser: Browser, base: string): Promise<Page> {
  const context = await browser.newContext({ baseURL: base });
  const page = await context.newPage();
  await page.addInitScript({ content: PROBE });
  await page.goto('/login');
  await logIn(page, EMAIL, PASSWORD);
  return page;
}

/** A button that plays the given audio from a local blob URL in a plain audio element. */
async function addLocalButton(page: Page, url: string): Promise<void> {
  await page.evaluate(async (audioUrl) => {
    document.getElementById('bench-local')?.remove();
    const bytes = await (await fetch(audioUrl)).blob();
    const src = URL.createObjectURL(bytes);
    const button = document.createElement('button');
    button.id = 'bench-local';
    button.textContent = 'local';
    button.style.cssText = 'position:fixed;left:0;top:0;z-index:9999';
    const audio = new Audio();
    button.addEventListener('click', () => {
      audio.src = src;
      void audio.play();
    });
    document.body.append(button);
  }, url);
}

async function findTracks(page: Page, count: number): Promise<Track[]> {
  const session = await (await page.request.get('/api/session')).json();
  const found: Track[] = [];
  for (const q of ['a', 'e', 'o', 'i', 'u']) {
    const answer = await (await page.request.get(`/api/music/velto/search?q=${q}&limit=30`)).json();
    for (const track of answer.result.tracks as Track[]) {
      if (track.music_url && track.owner_id !== session.result.user.id && !found.some((t) => t.id === track.id)) found.push(track);
    }
    if (found.length >= count) break;
  }
  if (found.length < count) throw new Error(`only ${found.length} playable demo tracks`);
  return found.slice(0, count);
}

function summary(label: string, values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
  return `${label.padEnd(9)} median ${median.toFixed(1).padStart(7)} ms   min ${sorted[0]!.toFixed(1).padStart(7)}   max ${sorted.at(-1)!.toFixed(1).padStart(7)}   (n=${values.length})`;
}

async function main(): Promise<void> {
  let service: RunningService | null = null;
  let browser: Browser | null = null;
  try {
    service = await startService();
    browser = await chromium.launch({
      executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--disable-background-networking'],
    });
    const setup = await newSignedInPage(browser, service.origins.api);
    // Two tracks per sample: one cold, one warmed. The service renders audio on first request;
    // fetch each file once from here so that the figures show the client, not the renderer.
    const tracks = await findTracks(setup, SAMPLES * 2);
    for (const track of tracks) await (await fetch(track.music_url!)).arrayBuffer();
    await setup.context().close();

    const cold: number[] = [];
    const warmed: number[] = [];
    const local: number[] = [];
    const firstLocal: number[] = [];
    const coldHandling: number[] = [];
    const warmedHandling: number[] = [];
    const warmedPhases: Phases[] = [];
    const localPhases: Phases[] = [];
    for (let i = 0; i < SAMPLES; i += 1) {
      const [first, second] = [tracks[2 * i]!, tracks[2 * i + 1]!];
      // A fresh context each round: an empty HTTP and media cache.
      const page = await newSignedInPage(browser, service.origins.api);

      // The first audio of a fresh page, from a local URL: the browser's own start-up cost.
      const probe = await newSignedInPage(browser, service.origins.api);
      await addLocalButton(probe, first.music_url!);
      firstLocal.push(await measured(probe, () => probe.locator('#bench-local').click()));
      await probe.context().close();

      await page.goto(`/tracks/${first.id}`);
      const play = page.getByRole('button', { name: 'Play', exact: true });
      await play.waitFor();
      cold.push(await measured(page, () => play.click(), coldHandling));

      await page.evaluate(([a, b]) => {
        const player = (window as unknown as BenchWindow).__veltoPlayer!;
        player.playQueue([player.itemFromVeltoTrack(a), player.itemFromVeltoTrack(b)], { source: 'Bench' });
      }, [first, second]);
      // Let the head of the queue warm up while the first item plays.
      await page.waitForTimeout(1500);
      const next = page.getByRole('region', { name: 'Player', exact: true }).getByRole('button', { name: 'Next' });
      warmed.push(await measured(page, () => next.click(), warmedHandling, warmedPhases));

      await addLocalButton(page, second.music_url!);
      local.push(await measured(page, () => page.locator('#bench-local').click(), undefined, localPhases));
      await page.context().close();
    }

    console.log('click on play → "playing", Chromium, loopback streaming origin');
    console.log(summary('cold', cold));
    console.log(summary('warmed', warmed));
    console.log(summary('local', local));
    console.log(summary('local 1st', firstLocal) + '   first audio of a fresh page');
    console.log(summary('handling', coldHandling) + '   cold: the app\'s click handler and render');
    console.log(summary('handling', warmedHandling) + '   warmed: the app\'s click handler and render');
    console.log(phaseLine('warmed', warmedPhases));
    console.log(phaseLine('local', localPhases));
    const ratio = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
    console.log(`warmed / local (medians): ${(ratio(warmed) / ratio(local)).toFixed(2)}   (goal ≤ 1.10)`);
    console.log(`cold median under 300 ms: ${ratio(cold) < 300 ? 'yes' : 'no'}`);
  } finally {
    await browser?.close();
    await service?.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

// What a new listener meets at the desktop window's default 800 × 600 size and when the service is
// away: the full player opened from the mini bar, the wait before sound, the unreachable screen,
// and a malformed track answer.
import type { Page, Route } from '@playwright/test';
import { test, expect, origins, signIn } from './fixtures';
import './support/player-hook';

const SHOTS = 'e2e/artifacts/first-run';

interface Track {
  id: string;
  name: string;
  owner_id?: string;
  music_url?: string | null;
}

async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

/** A demo track with audio. */
async function aTrack(page: Page): Promise<Track> {
  const { tracks } = await api<{ tracks: Track[] }>(page, '/music/velto/search?q=a&limit=20');
  const playable = tracks.filter((t) => t.music_url);
  expect(playable.length).toBeGreaterThan(0);
  return playable[0]!;
}

const clockOf = (page: Page) => page.evaluate(() => window.__veltoPlayer!.clock());

/** Starts the track from its page and waits until its audio really plays. */
async function playFromPage(page: Page, track: Track) {
  await page.goto(`/tracks/${track.id}`);
  await page.getByRole('button', { name: 'Play', exact: true }).click();
  // A cold stand-in on a busy machine can take a while to send the first bytes.
  await expect.poll(async () => (await clockOf(page)).currentTime, { timeout: 60_000 }).toBeGreaterThan(0.5);
}

test.describe('first run', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => {
      window.__VELTO_E2E__ = true;
    });
  });

  test('at 800 × 600 the mini bar opens the full player: seek and the queue with the mouse', async ({ page }) => {
    test.setTimeout(150_000);
    await page.setViewportSize({ width: 800, height: 600 });
    await signIn(page);
    const track = await aTrack(page);
    await playFromPage(page, track);

    const mini = page.getByRole('region', { name: 'Mini player' });
    await mini.getByRole('button', { name: 'More controls' }).click();
    const full = page.getByRole('dialog', { name: 'Now playing' });
    await expect(full).toBeVisible();
    for (const name of ['Previous', 'Pause', 'Next', 'Mute', 'Queue']) await expect(full.getByRole('button', { name, exact: true })).toBeVisible();

    // Seek to the middle of the track by clicking the slider.
    const seek = full.getByRole('slider', { name: 'Seek' });
    await seek.scrollIntoViewIfNeeded();
    const box = (await seek.boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.5, box.y + box.height / 2);
    await expect.poll(async () => {
      const clock = await clockOf(page);
      return clock.duration > 0 ? clock.currentTime / clock.duration : 0;
    }).toBeGreaterThan(0.4);

    await full.getByRole('button', { name: 'Queue' }).click();
    await expect(full.getByRole('region', { name: 'Up Next' })).toBeVisible();
    await full.getByRole('region', { name: 'Up Next' }).scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${SHOTS}/full-player-800.png` });

    await full.getByRole('button', { name: 'Close' }).click();
    await expect(full).toBeHidden();
    await expect(mini).toBeVisible();
  });

  test('at 800 × 600 the full player works from the keyboard alone, shortcuts included', async ({ page }) => {
    test.setTimeout(150_000);
    await page.setViewportSize({ width: 800, height: 600 });
    await signIn(page);
    const track = await aTrack(page);
    await playFromPage(page, track);

    const opener = page.getByRole('region', { name: 'Mini player' }).getByRole('button', { name: 'More controls' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const full = page.getByRole('dialog', { name: 'Now playing' });
    await expect(full).toBeFocused();

    // The player's shortcuts keep working in the dialog: → moves on 5 s, M mutes.
    const before = (await clockOf(page)).currentTime;
    await page.keyboard.press('ArrowRight');
    await expect.poll(async () => (await clockOf(page)).currentTime).toBeGreaterThan(before + 4);
    await page.keyboard.press('m');
    await expect(full.getByRole('button', { name: 'Unmute' })).toBeVisible();

    // Tab to the seek slider and move it with the arrows: End goes to the last second.
    const seek = full.getByRole('slider', { name: 'Seek' });
    for (let i = 0; i < 12 && !(await seek.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
    await expect(seek).toBeFocused();
    const atSlider = (await clockOf(page)).currentTime;
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await expect.poll(async () => (await clockOf(page)).currentTime).toBeGreaterThan(atSlider + 8);

    const queue = full.getByRole('button', { name: 'Queue' });
    for (let i = 0; i < 12 && !(await queue.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
    await expect(queue).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(full.getByRole('region', { name: 'Up Next' })).toBeVisible();

    await page.keyboard.press('Escape');
    await expect(full).toBeHidden();
    await expect(opener).toBeFocused();
  });

  for (const [width, height] of [
    [800, 600],
    [1280, 800],
  ] as const) {
    test(`at ${width} × ${height} the player shows "Loading" until the audio plays`, async ({ page }) => {
      test.setTimeout(150_000);
      await page.setViewportSize({ width, height });
      await signIn(page);
      const track = await aTrack(page);
      // Hold the audio back until the waiting state has been seen.
      let release: () => void = () => {};
      const held = new Promise<void>((resolve) => {
        release = resolve;
      });
      await page.route(`${origins().streaming}/**`, async (route: Route) => {
        await held;
        await route.continue();
      });
      await page.goto(`/tracks/${track.id}`);
      await page.getByRole('button', { name: 'Play', exact: true }).click();
      const bar = page.getByRole('region', { name: width > 900 ? 'Player' : 'Mini player', exact: true });
      await expect(bar.getByRole('progressbar', { name: 'Loading' })).toBeVisible();
      await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();
      if (width > 1100) await expect(page.getByRole('complementary', { name: 'Now playing' }).getByRole('progressbar', { name: 'Loading' })).toBeVisible();
      if (width <= 900) {
        await bar.getByRole('button', { name: 'More controls' }).click();
        await expect(page.getByRole('dialog', { name: 'Now playing' }).getByRole('progressbar', { name: 'Loading' })).toBeVisible();
      }
      await page.screenshot({ path: `${SHOTS}/loading-${width}.png` });

      release();
      await expect.poll(async () => (await clockOf(page)).currentTime, { timeout: 30_000 }).toBeGreaterThan(0.5);
      await expect(page.getByRole('progressbar', { name: 'Loading' })).toHaveCount(0);
    });
  }

  for (const [kind, answer] of [
    ['the service is stopped', (route: Route) => route.abort('connectionrefused')],
    ['the gateway answers an empty 502', (route: Route) => route.fulfill({ status: 502, body: '' })],
  ] as const) {
    test(`when ${kind} at start the app says it cannot reach the service, then opens once it is back without signing in`, async ({ page }) => {
      test.setTimeout(150_000);
      await signIn(page);
      for (const [width, height] of [
        [800, 600],
        [1280, 800],
      ] as const) {
        await page.setViewportSize({ width, height });
        await page.route('**/api/**', answer);
        await page.goto('/library');
        await expect(page.getByRole('heading', { name: "Can't reach Velto Music" })).toBeVisible();
        await expect(page).toHaveURL(/\/library$/);
        await page.screenshot({ path: `${SHOTS}/unreachable-${width}.png` });
        // Still away: trying again keeps the screen.
        await page.getByRole('button', { name: 'Try again' }).click();
        await expect(page.getByRole('heading', { name: "Can't reach Velto Music" })).toBeVisible();

        await page.unroute('**/api/**');
        // The page also asks again by itself (after 1 s, then longer): the app may open before the
        // click lands, and then the button has gone for good.
        const again = page.getByRole('button', { name: 'Try again' });
        await again.click({ timeout: 5_000 }).catch(async (error: unknown) => {
          if (await again.isVisible()) throw error;
        });
        await expect(page.getByRole('navigation', { name: 'Main' })).toBeVisible();
        await expect(page).toHaveURL(/\/library$/);
      }
    });
  }

  test('a refused session at start still goes to log in', async ({ page }) => {
    await page.goto('/home');
    await expect(page).toHaveURL(/\/login$/);
    await expect(page.getByRole('heading', { name: "Can't reach Velto Music" })).toHaveCount(0);
  });

  test('a track answer with a malformed name shows the track page, not the crash page', async ({ page }) => {
    await signIn(page);
    const track = await aTrack(page);
    await page.route(`**/api/music/velto/songs/${track.id}`, async (route) => {
      const response = await route.fetch();
      const body = (await response.json()) as { result: { track: Record<string, unknown> } };
      body.result.track.name = {};
      body.result.track.title = ['x'];
      await route.fulfill({ response, json: body });
    });
    await page.goto(`/tracks/${track.id}`);
    await expect(page.getByRole('button', { name: 'Play', exact: true })).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Something went wrong' })).toHaveCount(0);
    await page.getByRole('button', { name: 'Play', exact: true }).click();
    await expect(page.getByRole('region', { name: 'Player', exact: true })).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Something went wrong' })).toHaveCount(0);
  });
});

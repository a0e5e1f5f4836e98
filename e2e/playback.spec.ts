import type { Locator, Page } from '@playwright/test';
import { test, expect, signIn } from './fixtures';
import './support/player-hook';

const SHOTS = 'e2e/artifacts/playback';

interface Track {
  id: string;
  name: string;
  owner_id?: string;
  music_url?: string | null;
  moment_url?: string | null;
  play_count?: number;
}


async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

/** Demo tracks that someone else uploaded (one's own are never counted), with audio. */
async function othersTracks(page: Page): Promise<Track[]> {
  const { user } = await api<{ user: { id: string } }>(page, '/session');
  const { tracks } = await api<{ tracks: Track[] }>(page, '/music/velto/search?q=a&limit=20');
  const playable = tracks.filter((t) => t.music_url && t.owner_id !== user.id);
  expect(playable.length).toBeGreaterThanOrEqual(2);
  // A track with a moment clip first, so the panel shows one.
  return playable.sort((a, b) => Number(!!b.moment_url) - Number(!!a.moment_url));
}

async function playCount(page: Page, id: string): Promise<number> {
  const { track } = await api<{ track: Track }>(page, `/music/velto/songs/${id}`);
  return track.play_count ?? 0;
}

const clockOf = (page: Page) => page.evaluate(() => window.__veltoPlayer!.clock());

/** Drags a slider from one share of its width to another and releases it there. */
async function drag(page: Page, slider: Locator, from: number, to: number) {
  const box = (await slider.boundingBox())!;
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width * from, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * to, y, { steps: 4 });
  await page.mouse.up();
}

test.describe('playback', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => {
      window.__VELTO_E2E__ = true;
    });
  });

  test('a track plays from its page, shows in the bar and the panel, seeks, counts its play and skips to the next queued item', async ({ page }) => {
    test.setTimeout(120_000);
    // The listen tracker's 250 ms tick runs on this clock, so 30 s of listening needs no 30 s of waiting.
    await page.clock.install();
    await signIn(page);
    const [first, second] = (await othersTracks(page)) as [Track, Track];
    const countBefore = await playCount(page, first.id);

    await page.goto(`/tracks/${first.id}`);
    await expect(page.getByRole('heading', { level: 1, name: first.name })).toBeVisible();
    await page.getByRole('button', { name: 'Play', exact: true }).click();

    const bar = page.getByRole('region', { name: 'Player', exact: true });
    const panel = page.getByRole('complementary', { name: 'Now playing' });
    await expect(bar.getByRole('link', { name: first.name })).toHaveAttribute('href', `/tracks/${first.id}`);
    await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();
    await expect(panel.getByRole('link', { name: first.name })).toBeVisible();
    await expect(page.getByRole('region', { name: 'Mini player' })).toBeHidden();
    // The audio element really plays: its own clock moves.
    await expect.poll(async () => (await clockOf(page)).currentTime, { timeout: 20_000 }).toBeGreaterThan(1);
    const elapsed = bar.getByRole('slider', { name: 'Seek' });
    await expect(elapsed).not.toHaveAttribute('aria-valuemax', '0');
    if (first.moment_url) await expect(panel.locator('video[data-ready]')).toHaveCount(1, { timeout: 20_000 });
    await page.screenshot({ path: `${SHOTS}/playing-wide.png` });

    // Seek: playback moves to where the pointer lets go.
    const { duration } = await clockOf(page);
    await drag(page, elapsed, 0.2, 0.5);
    await expect.poll(async () => (await clockOf(page)).currentTime).toBeGreaterThan(duration * 0.45);
    expect((await clockOf(page)).currentTime).toBeLessThan(duration * 0.6);

    // Pause and resume from the bar.
    await bar.getByRole('button', { name: 'Pause' }).click();
    await expect(bar.getByRole('button', { name: 'Play' })).toBeVisible();
    await bar.getByRole('button', { name: 'Play' }).click();
    await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();

    // 30 s of listening are counted as one play by the service.
    await page.clock.runFor(31_000);
    await expect.poll(() => playCount(page, first.id), { timeout: 15_000 }).toBe(countBefore + 1);

    // A queue of two: the queue popover lists the second, "Next" plays it.
    await page.evaluate(
      ([a, b]) => {
        const player = window.__veltoPlayer!;
        player.playQueue([player.itemFromVeltoTrack(a), player.itemFromVeltoTrack(b)], { source: 'Test mix' });
      },
      [first, second],
    );
    await bar.getByRole('button', { name: 'Queue' }).click();
    const upNext = page.getByRole('region', { name: 'Up Next' });
    await expect(upNext.getByText('1 song · Test mix')).toBeVisible();
    await expect(upNext.getByRole('button', { name: new RegExp(second.name) })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/queue-open.png` });
    await bar.getByRole('button', { name: 'Queue' }).click();
    await bar.getByRole('button', { name: 'Next' }).click();
    await expect(bar.getByRole('link', { name: second.name })).toHaveAttribute('href', `/tracks/${second.id}`);
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().currentTrack?.id)).toBe(second.id);
    await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();

    // Playback survives a change of screen.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Discover' }).click();
    await expect(page).toHaveURL(/\/discover$/);
    await expect(bar.getByRole('link', { name: second.name })).toBeVisible();
    expect(await page.evaluate(() => window.__veltoPlayer!.state().isPlaying)).toBe(true);
  });

  test('narrow windows show the mini bar; a catalogue preview carries the PREVIEW badge', async ({ page }) => {
    await signIn(page);
    const search = await api<{ data: { results: { songs: { data: Array<{ id: string; attributes: { name: string } }> } } } }>(
      page,
      '/music/apple/search?q=a&types=songs',
    );
    const song = search.data.results.songs.data[0]!;
    await page.goto(`/tracks/apple/${song.id}`);
    await expect(page.getByRole('heading', { level: 1, name: song.attributes.name })).toBeVisible();
    await page.getByRole('button', { name: 'Preview' }).click();
    const bar = page.getByRole('region', { name: 'Player', exact: true });
    await expect(bar.getByText('PREVIEW')).toBeVisible();
    await expect(page.getByRole('complementary', { name: 'Now playing' }).getByRole('link', { name: 'Open in Apple Music' })).toHaveAttribute(
      'href',
      `https://music.apple.com/us/song/${song.id}`,
    );
    await page.screenshot({ path: `${SHOTS}/preview-wide.png` });

    await page.setViewportSize({ width: 800, height: 760 });
    const mini = page.getByRole('region', { name: 'Mini player' });
    await expect(mini).toBeVisible();
    await expect(mini.getByText('PREVIEW')).toBeVisible();
    await expect(bar).toBeHidden();
    await mini.getByRole('button', { name: 'Pause' }).click();
    await expect(mini.getByRole('button', { name: 'Play' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/mini-narrow.png` });
  });

  test('playback goes on after signing out', async ({ page }) => {
    await signIn(page);
    const [track] = (await othersTracks(page)) as [Track];
    await page.goto(`/tracks/${track.id}`);
    await page.getByRole('button', { name: 'Play', exact: true }).click();
    await expect(page.getByRole('region', { name: 'Player', exact: true }).getByRole('button', { name: 'Pause' })).toBeVisible();
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menu', { name: 'Account' }).getByRole('menuitem', { name: 'Log out' }).click();
    await expect(page).toHaveURL(/\/login$/);
    const before = (await clockOf(page)).currentTime;
    await expect.poll(async () => (await clockOf(page)).currentTime).toBeGreaterThan(before + 0.5);
    expect(await page.evaluate(() => window.__veltoPlayer!.state())).toMatchObject({ currentTrack: { id: track.id }, isPlaying: true });
  });

  test('Space pauses and resumes outside text fields', async ({ page }) => {
    await signIn(page);
    const [track] = (await othersTracks(page)) as [Track];
    await page.goto(`/tracks/${track.id}`);
    await page.getByRole('button', { name: 'Play', exact: true }).click();
    const bar = page.getByRole('region', { name: 'Player', exact: true });
    await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();
    // Move focus off the Play button onto plain text so Space reaches the page.
    await page.getByRole('heading', { level: 1 }).click();
    await expect(page.locator(':focus')).toHaveCount(0);
    await page.keyboard.press('Space');
    await expect(bar.getByRole('button', { name: 'Play' })).toBeVisible();
    await page.keyboard.press('Space');
    await expect(bar.getByRole('button', { name: 'Pause' })).toBeVisible();
  });
});

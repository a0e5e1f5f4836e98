import type { Locator, Page, Request } from '@playwright/test';
import { test, expect, signIn } from './fixtures';
import './support/player-hook';

const SHOTS = 'e2e/artifacts/feed';


function feedRequests(page: Page): Request[] {
  const seen: Request[] = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname.endsWith('/feed/home')) seen.push(request);
  });
  return seen;
}

const feed = (page: Page) => page.getByRole('feed', { name: 'Home feed' });
const posts = (page: Page) => feed(page).getByRole('article');
/** The post at a position of the feed (1-based); only the posts around the active one are drawn. */
const postAt = (page: Page, position: number) => feed(page).locator(`article[aria-posinset="${position}"]`);
const heldCount = (page: Page, count: number) => expect(posts(page).first()).toHaveAttribute('aria-setsize', String(count));
const countBeside = (button: Locator) => button.locator('xpath=following-sibling::span[1]');
const numberIn = async (locator: Locator) => Number(await locator.textContent());

/**
 * Keeps every media element that is given a source by script (the preview's own audio element is
 * never in the document) and the position at which each one started playing.
 */
function watchMedia() {
  const seen: Array<{ element: HTMLMediaElement; startedAt: number[] }> = [];
  (window as unknown as { __media: typeof seen }).__media = seen;
  const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'src')!;
  Object.defineProperty(HTMLMediaElement.prototype, 'src', {
    configurable: true,
    get() {
      return src.get!.call(this);
    },
    set(value: string) {
      if (!seen.some((m) => m.element === this)) {
        const entry = { element: this as HTMLMediaElement, startedAt: [] as number[] };
        (this as HTMLMediaElement).addEventListener('playing', () => entry.startedAt.push((this as HTMLMediaElement).currentTime));
        seen.push(entry);
      }
      src.set!.call(this, value);
    },
  });
}

/** The preview's audio element: whether it plays, where it is, where each of its plays started. */
const previewState = (page: Page) =>
  page.evaluate(() => {
    const entry = (window as unknown as { __media: Array<{ element: HTMLMediaElement; startedAt: number[] }> }).__media.find((m) => m.element.tagName === 'AUDIO');
    return entry ? { playing: !entry.element.paused, time: entry.element.currentTime, startedAt: [...entry.startedAt] } : null;
  });

async function firstVeltoTrack(page: Page) {
  return page.evaluate(async () => {
    const answer = await fetch('/api/music/velto/search?q=a&limit=5', { credentials: 'include', headers: { 'x-requested-via': 'veltowebapp' } });
    const body = (await answer.json()) as { result: { tracks: Array<{ music_url?: string }> } };
    return body.result.tracks.find((t) => t.music_url) ?? null;
  });
}

test.describe('home feed', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => {
      window.__VELTO_E2E__ = true;
    });
  });

  test('pages through two feed pages with one request each, and keeps the feed for a return within 45 s', async ({ page }) => {
    const requests = feedRequests(page);
    await signIn(page);
    await heldCount(page, 8);
    expect(requests).toHaveLength(1);
    expect(new URL(requests[0]!.url()).searchParams.get('cursor')).toBeNull();
    await page.screenshot({ path: `${SHOTS}/feed-1280.png` });

    const next = page.getByRole('button', { name: 'Next post' });
    const previous = page.getByRole('button', { name: 'Previous post' });
    await expect(previous).toBeDisabled();
    for (let i = 0; i < 5; i += 1) {
      await next.click();
      await expect(postAt(page, i + 2)).toBeInViewport({ ratio: 0.9 });
    }
    await heldCount(page, 16);
    expect(requests).toHaveLength(2);
    expect(new URL(requests[1]!.url()).searchParams.get('cursor')).toBeTruthy();

    await page.getByRole('link', { name: 'Discover' }).click();
    await expect(page).toHaveURL(/\/discover$/);
    await page.getByRole('link', { name: 'Home' }).first().click();
    await heldCount(page, 16);
    await expect(previous).toBeEnabled();
    const sixth = postAt(page, 6);
    await expect(sixth).toBeInViewport({ ratio: 0.9 });
    expect(requests).toHaveLength(2);
  });

  test('a like whose call fails returns to its count', async ({ page }) => {
    await signIn(page);
    await page.route('**/api/posts/*/like', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'DOWN', message: 'down' } }) }));
    await page.route('**/api/posts/*/unlike', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'DOWN', message: 'down' } }) }));
    const first = posts(page).first();
    const like = first.getByRole('button', { name: /^(Like|Unlike)$/ });
    const label = await like.getAttribute('aria-label');
    const before = await numberIn(countBeside(like));
    const failed = page.waitForResponse((r) => /\/posts\/[^/]+\/(un)?like$/.test(new URL(r.url()).pathname));
    await like.click();
    await failed;
    await expect(first.getByRole('button', { name: label! })).toBeVisible();
    await expect(countBeside(first.getByRole('button', { name: label! }))).toHaveText(String(before));
  });

  test('a comment and a reply in the rail raise the count without a feed request', async ({ page }) => {
    const requests = feedRequests(page);
    await signIn(page);
    const first = posts(page).first();
    const comments = first.getByRole('button', { name: 'Comments' });
    const before = await numberIn(countBeside(comments));
    await comments.click();
    const rail = page.getByRole('region', { name: 'Comments' });
    await expect(rail.getByRole('heading', { name: 'Comments' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/rail-1280.png` });

    await rail.getByPlaceholder('Add a comment…').fill('Straight to the feed from e2e');
    await rail.getByRole('button', { name: 'Post' }).click();
    const mine = rail.getByRole('article').filter({ hasText: 'Straight to the feed from e2e' });
    await expect(mine).toBeVisible();
    await expect(countBeside(comments)).toHaveText(String(before + 1));

    await mine.getByRole('button', { name: 'Reply' }).click();
    await rail.getByPlaceholder(/^Reply to @/).fill('And a reply to it');
    await rail.getByRole('button', { name: 'Post' }).click();
    await expect(countBeside(comments)).toHaveText(String(before + 2));
    await mine.getByRole('button', { name: '1 reply' }).click();
    await expect(rail.getByText('Replying in thread')).toBeVisible();
    await expect(rail.getByText('And a reply to it')).toBeVisible();
    expect(requests).toHaveLength(1);

    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/rail-800.png` });
    await rail.getByRole('button', { name: 'Close comments' }).click();
    await expect(rail).toHaveCount(0);
    await page.screenshot({ path: `${SHOTS}/feed-800.png` });
  });

  test('with music loaded the keyboard alone pages the feed, and no preview sounds over the music', async ({ page }) => {
    await signIn(page);
    await heldCount(page, 8);
    const track = await firstVeltoTrack(page);
    expect(track).not.toBeNull();
    await page.evaluate((t) => window.__veltoPlayer!.playTrack(window.__veltoPlayer!.itemFromVeltoTrack(t)), track);
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().isPlaying)).toBe(true);
    await expect(page.getByRole('button', { name: /preview$/ })).toHaveCount(0);
    const volume = await page.evaluate(() => window.__veltoPlayer!.state().volume);

    await feed(page).focus();
    await page.keyboard.press('ArrowDown');
    await expect(page.getByRole('button', { name: 'Previous post' })).toBeEnabled();
    await expect(postAt(page, 2)).toBeInViewport({ ratio: 0.9 });
    await page.keyboard.press('PageDown');
    await expect(postAt(page, 3)).toBeInViewport({ ratio: 0.9 });
    await page.keyboard.press('ArrowUp');
    await expect(postAt(page, 2)).toBeInViewport({ ratio: 0.9 });
    expect(await page.evaluate(() => window.__veltoPlayer!.state().volume)).toBe(volume);

    await page.keyboard.press('Tab');
    await expect(page.locator(':focus')).toHaveAccessibleName(/@/);
    await page.evaluate(() => window.__veltoPlayer!.togglePlay());
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().isPlaying)).toBe(false);
  });

  test('the song preview of a post falls silent while music plays and starts again from 0 when the music pauses', async ({ page }) => {
    await page.addInitScript(watchMedia);
    await signIn(page);
    await heldCount(page, 8);
    // The first post with a song preview: its control shows while it is the active post.
    let position = 1;
    while (!(await postAt(page, position).getByRole('button', { name: 'Pause preview' }).isVisible())) {
      expect(position, 'a post with a preview among the first eight').toBeLessThan(8);
      await page.getByRole('button', { name: 'Next post' }).click();
      position += 1;
      await expect(postAt(page, position)).toBeInViewport({ ratio: 0.9 });
      await page.waitForTimeout(300);
    }
    await expect.poll(async () => (await previewState(page))?.time ?? 0, { timeout: 15_000 }).toBeGreaterThan(1.5);
    expect((await previewState(page))?.playing).toBe(true);

    const track = await firstVeltoTrack(page);
    await page.evaluate((t) => window.__veltoPlayer!.playTrack(window.__veltoPlayer!.itemFromVeltoTrack(t)), track);
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().isPlaying)).toBe(true);
    await expect.poll(async () => (await previewState(page))?.playing).toBe(false);
    await expect(postAt(page, position).getByRole('button', { name: /preview$/ })).toHaveCount(0);
    const playsBefore = (await previewState(page))!.startedAt.length;

    await page.evaluate(() => window.__veltoPlayer!.togglePlay());
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().isPlaying)).toBe(false);
    await expect(postAt(page, position).getByRole('button', { name: 'Pause preview' })).toBeVisible();
    await expect.poll(async () => (await previewState(page))?.startedAt.length ?? 0).toBeGreaterThan(playsBefore);
    const after = (await previewState(page))!;
    expect(after.playing).toBe(true);
    expect(after.startedAt[playsBefore]).toBeLessThan(0.5);
  });

  test('a return after 46 s reloads the feed in the background and the post in view is the active one', async ({ page }) => {
    await page.clock.install();
    const requests = feedRequests(page);
    await signIn(page);
    await heldCount(page, 8);
    const next = page.getByRole('button', { name: 'Next post' });
    await next.click();
    await expect(postAt(page, 2)).toBeInViewport({ ratio: 0.9 });
    await next.click();
    await expect(postAt(page, 3)).toBeInViewport({ ratio: 0.9 });
    const label = await postAt(page, 3).getAttribute('aria-label');

    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await expect(page).toHaveURL(/\/settings$/);
    await page.clock.fastForward('00:46');
    await page.getByRole('link', { name: 'Home' }).first().click();
    await expect.poll(() => requests.length).toBe(2);
    expect(new URL(requests[1]!.url()).searchParams.get('cursor')).toBeNull();
    await expect(page.getByRole('feed', { name: 'Home feed' })).toHaveAttribute('aria-busy', 'false');

    // The same place in the fresh list: its post is in view and is the active one.
    await expect(postAt(page, 3)).toBeInViewport({ ratio: 0.9 });
    await expect(postAt(page, 3)).toHaveAttribute('aria-label', label!);
    await expect(page.getByRole('button', { name: 'Previous post' })).toBeEnabled();
    await next.click();
    await expect(postAt(page, 4)).toBeInViewport({ ratio: 0.9 });
  });
});

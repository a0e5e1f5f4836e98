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
    const track = await page.evaluate(async () => {
      const answer = await fetch('/api/music/velto/search?q=a&limit=5', { credentials: 'include', headers: { 'x-requested-via': 'veltowebapp' } });
      const body = (await answer.json()) as { result: { tracks: Array<{ music_url?: string }> } };
      return body.result.tracks.find((t) => t.music_url) ?? null;
    });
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
});

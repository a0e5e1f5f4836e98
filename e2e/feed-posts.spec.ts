import type { Page } from '@playwright/test';
import { test, expect, signIn } from './fixtures';

const SHOTS = 'e2e/artifacts/feed';

async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

const posts = (page: Page) => page.getByRole('feed', { name: 'Home feed' }).getByRole('article');

test.describe('posts and comments', () => {
  test('a post opens at "/p/<id>" with its comments; an unknown one says so', async ({ page }) => {
    await signIn(page);
    const { items } = await api<{ items: Array<{ post: { id: string } }> }>(page, '/feed/home?limit=1');
    const id = items[0]!.post.id;
    await page.goto(`/p/${id}`);
    await expect(page.getByRole('region', { name: 'Comments' }).getByRole('heading', { name: 'Comments' })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Comments', exact: true })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/post-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/post-800.png` });
    await page.goto('/p/no-such-post');
    await expect(page.getByRole('alert').filter({ hasText: 'Post not found' })).toBeVisible();
  });

  test('long presses open the likers and the options; a short tap after them still likes; a report goes out', async ({ page }) => {
    await signIn(page);
    const first = posts(page).first();
    const like = first.getByRole('button', { name: /^(Like|Unlike)$/ });
    const label = await like.getAttribute('aria-label');
    await like.hover();
    await page.mouse.down();
    await page.waitForTimeout(500);
    await page.mouse.up();
    const likes = page.getByRole('dialog', { name: 'Likes' });
    await expect(likes).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(likes).toHaveCount(0);
    await like.click();
    await expect(first.getByRole('button', { name: label === 'Like' ? 'Unlike' : 'Like' })).toBeVisible();

    await first.getByTestId('post-media').click({ button: 'right' });
    const options = page.getByRole('dialog', { name: 'Post options' });
    await expect(options).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/options-1280.png` });
    await options.getByRole('button', { name: 'Report' }).click();
    await options.getByPlaceholder('Reason').fill('   ');
    await expect(options.getByRole('button', { name: 'Submit Report' })).toBeDisabled();
    await options.getByPlaceholder('Reason').fill('Spam in the caption');
    const sent = page.waitForRequest((r) => r.url().endsWith('/reports/create'));
    await options.getByRole('button', { name: 'Submit Report' }).click();
    expect((await sent).postDataJSON()).toMatchObject({ targetType: 'post', reason: 'Spam in the caption', content: { source: 'feed' } });
    await expect(options).toHaveCount(0);
  });

  test('a track thread takes a comment and a reply inside a thread, and the now-playing preview shows all', async ({ page }) => {
    await page.addInitScript(() => {
      (window as unknown as { __VELTO_E2E__: boolean }).__VELTO_E2E__ = true;
    });
    await signIn(page);
    const { user } = await api<{ user: { id: string } }>(page, '/session');
    const { tracks } = await api<{ tracks: Array<{ id: string; name: string; owner_id: string; music_url?: string }> }>(page, '/music/velto/search?q=a&limit=20');
    const track = tracks.find((t) => t.owner_id !== user.id && t.music_url)!;
    await page.goto(`/tracks/${track.id}`);
    const section = page.getByRole('region', { name: 'Comments' }).first();
    await section.getByPlaceholder('Add a comment...').fill('Top comment from e2e');
    await section.getByPlaceholder('Add a comment...').press('Enter');
    const mine = section.getByRole('article').filter({ hasText: 'Top comment from e2e' });
    await expect(mine).toBeVisible();
    await mine.getByRole('button', { name: 'Reply' }).click();
    await expect(section.getByText(/^Replying to @/)).toBeVisible();
    await section.getByPlaceholder('Add a comment...').fill('A reply from e2e');
    await section.getByRole('button', { name: 'Send' }).click();
    await expect(mine.getByRole('button', { name: 'View replies' })).toBeVisible();
    await mine.getByRole('button', { name: 'View replies' }).click();
    await expect(section.getByRole('heading', { name: 'Replies' })).toBeVisible();
    await expect(section.getByText('A reply from e2e')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/track-thread-1280.png`, fullPage: true });

    await page.getByRole('button', { name: 'Play', exact: true }).click();
    const preview = page.getByRole('complementary', { name: 'Now playing' }).getByRole('region', { name: 'Comments' });
    await expect(preview.getByText('Top comment from e2e')).toBeVisible();
    await preview.getByRole('button', { name: 'Show all' }).click();
    await expect(page).toHaveURL(new RegExp(`/tracks/${track.id}/comments$`));
    await expect(page.getByRole('heading', { level: 1, name: 'Comments' })).toBeVisible();
    await expect(page.getByText(track.name, { exact: false }).first()).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/track-comments-page-1280.png` });
  });
});

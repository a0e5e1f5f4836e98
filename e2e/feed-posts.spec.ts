import type { Browser, Locator, Page } from '@playwright/test';
import { test, expect, signIn, baseUrl, DEMO_PASSWORD } from './fixtures';

const SHOTS = 'e2e/artifacts/feed';

async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

const posts = (page: Page) => page.getByRole('feed', { name: 'Home feed' }).getByRole('article');

/**
 * Signs a seeded user in: every seeded user is "<username>@velto.test" with the demo password, whose
 * hash the stand-in writes during its first seconds, so the log-in is retried until it is there.
 */
async function signInAsSeeded(browser: Browser, username: string): Promise<Page> {
  const context = await browser.newContext({ baseURL: baseUrl() });
  const page = await context.newPage();
  await expect
    .poll(
      async () =>
        (
          await page.request.post('/api/login/email/web', {
            data: { email: `${username}@velto.test`, password: DEMO_PASSWORD },
            headers: { origin: baseUrl(), 'x-requested-via': 'veltowebapp' },
          })
        ).status(),
      { timeout: 60_000, intervals: [3000, 6000] },
    )
    .toBe(200);
  await page.goto('/home');
  await expect(page.getByRole('navigation', { name: 'Main' })).toBeVisible();
  return page;
}

/** Opens a post as a modal over the current screen, as a grid of posts does. */
async function openAsModal(page: Page, postId: string) {
  await page.evaluate((url) => {
    const background = { pathname: location.pathname, search: location.search, hash: '' };
    history.pushState({ usr: { backgroundLocation: background }, key: 'e2emodal', idx: (history.state?.idx ?? 0) + 1 }, '', url);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, `/p/${encodeURIComponent(postId)}`);
}

/** The post cell's like button in a view (not a comment's) and the count beside it. */
async function likeShown(scope: Locator): Promise<[string | null, string]> {
  const like = postCell(scope).getByRole('button', { name: /^(Like|Unlike)$/ });
  return [await like.getAttribute('aria-label'), (await like.locator('xpath=..').innerText()).trim()];
}

/** The post cell of a view: its media and its action rail. */
const postCell = (scope: Locator) => scope.getByTestId('post-media').locator('..');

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

  test('long presses open the likers and the options; a short tap after them still likes; a report goes out', { tag: '@dev-build' }, async ({ page }) => {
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

  test('a post opened as a modal keeps the screen underneath and closes on the backdrop only', async ({ page }) => {
    await signIn(page);
    const { items } = await api<{ items: Array<{ post: { id: string } }> }>(page, '/feed/home?limit=2');
    await page.getByRole('link', { name: 'Discover' }).click();
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
    await openAsModal(page, items[1]!.post.id);
    const modal = page.getByRole('dialog', { name: 'Post' });
    await expect(modal.getByTestId('post-media')).toBeVisible();
    await expect(modal.getByRole('region', { name: 'Comments' }).getByRole('heading', { name: 'Comments' })).toBeVisible();
    await expect(page).toHaveURL(new RegExp(`/p/${items[1]!.post.id}$`));
    // The screen underneath stays in the page.
    await expect(page.getByRole('region', { name: 'For You' })).toBeAttached();
    await page.screenshot({ path: `${SHOTS}/modal-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/modal-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    // A press inside the post does not close it; a press on the backdrop itself does.
    await modal.getByTestId('post-media').click();
    await expect(modal).toBeVisible();
    await page.getByTestId('post-backdrop').click({ position: { x: 8, y: 8 } });
    await expect(modal).toHaveCount(0);
    await expect(page).toHaveURL(/\/discover$/);
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
  });

  test('a seeded creator deletes an own post from the feed\'s options, and it stays gone at "/p/<id>"', async ({ page, browser }) => {
    await signIn(page);
    const { items } = await api<{ items: Array<{ post: { id: string; owner: { username: string } } }> }>(page, '/feed/home?limit=1');
    const { id, owner } = items[0]!.post;
    const creator = await signInAsSeeded(browser, owner.username);
    try {
      const mine = creator.getByRole('feed', { name: 'Home feed' }).locator('article[aria-posinset="1"]');
      await expect(mine).toHaveAttribute('aria-label', new RegExp(`^(Post by )?@${owner.username}`));
      const held = Number(await mine.getAttribute('aria-setsize'));
      await mine.getByTestId('post-media').click({ button: 'right' });
      const options = creator.getByRole('dialog', { name: 'Post options' });
      await expect(options.getByRole('button', { name: 'Report' })).toHaveCount(0);
      creator.once('dialog', (dialog) => {
        expect(dialog.message()).toBe('Delete this post?');
        void dialog.accept();
      });
      const deleted = creator.waitForResponse((r) => r.url().endsWith(`/posts/${id}/delete`));
      await options.getByRole('button', { name: 'Delete post' }).click();
      expect((await deleted).ok()).toBe(true);
      await expect(options).toHaveCount(0);
      await expect(mine).toHaveAttribute('aria-setsize', String(held - 1));
      await creator.goto(`/p/${id}`);
      await expect(creator.getByRole('alert').filter({ hasText: 'Post not found' })).toBeVisible();
    } finally {
      await creator.context().close();
    }
  });

  test('the owner of a track pins, hides and deletes a listener\'s comment', async ({ page, browser }) => {
    await signIn(page);
    const { user } = await api<{ user: { id: string } }>(page, '/session');
    const { tracks } = await api<{ tracks: Array<{ id: string; owner_id: string; owner_username?: string | null }> }>(page, '/music/velto/search?q=a&limit=20');
    const track = tracks.find((t) => t.owner_id !== user.id && t.owner_username)!;
    await page.goto(`/tracks/${track.id}`);
    const section = page.getByRole('region', { name: 'Comments' }).first();
    const text = `For the owner ${Date.now().toString(36)}`;
    await section.getByPlaceholder('Add a comment...').fill(text);
    await section.getByPlaceholder('Add a comment...').press('Enter');
    await expect(section.getByRole('article').filter({ hasText: text })).toBeVisible();

    const owner = await signInAsSeeded(browser, track.owner_username!);
    try {
      await owner.goto(`/tracks/${track.id}`);
      const thread = owner.getByRole('region', { name: 'Comments' }).first();
      const row = thread.getByRole('article').filter({ hasText: text });
      await expect(row).toBeVisible();

      await row.getByRole('button', { name: 'Comment options' }).click();
      const menu = owner.getByRole('menu', { name: 'Comment options' });
      await expect(menu.getByRole('menuitem')).toHaveText(['Pin comment', 'Hide comment', 'Delete comment', 'Report comment']);
      await menu.getByRole('menuitem', { name: 'Pin comment' }).click();
      await expect(row.getByRole('img', { name: 'Pinned' })).toBeVisible();
      await expect(thread.getByRole('article').first()).toContainText(text);

      await row.getByRole('button', { name: 'Comment options' }).click();
      await menu.getByRole('menuitem', { name: 'Hide comment' }).click();
      await expect(row.getByText('Hidden from listeners')).toBeVisible();
      await owner.screenshot({ path: `${SHOTS}/track-owner-1280.png`, fullPage: true });
      // Hidden from everybody else, its author too.
      await page.reload();
      await expect(page.getByRole('region', { name: 'Comments' }).first().getByPlaceholder('Add a comment...')).toBeVisible();
      await expect(page.getByText('Loading comments…')).toHaveCount(0);
      await expect(page.getByText(text)).toHaveCount(0);

      await row.getByRole('button', { name: 'Comment options' }).click();
      await expect(menu.getByRole('menuitem', { name: 'Unhide comment' })).toBeVisible();
      await expect(menu.getByRole('menuitem', { name: 'Unpin comment' })).toBeVisible();
      await menu.getByRole('menuitem', { name: 'Delete comment' }).click();
      await expect(thread.getByText(text)).toHaveCount(0);
      await owner.reload();
      await expect(owner.getByRole('region', { name: 'Comments' }).first().getByRole('heading', { name: 'Comments' })).toBeVisible();
      await expect(owner.getByText(text)).toHaveCount(0);
    } finally {
      await owner.context().close();
    }
  });

  test('a like in the post modal shows in the feed cell behind it at once; a refused one rolls back in both', async ({ page }) => {
    await signIn(page);
    const { items } = await api<{ items: Array<{ post: { id: string; like_count: number }; viewer: { isLiked?: boolean } }> }>(page, '/feed/home?limit=1');
    const { post, viewer } = items[0]!;
    const cell = page.locator('[role="feed"] article[aria-posinset="1"]');
    await expect(postCell(cell).getByRole('button', { name: /^(Like|Unlike)$/ })).toBeVisible();
    const before = await likeShown(cell);
    expect(before).toEqual([viewer.isLiked ? 'Unlike' : 'Like', String(post.like_count)]);
    const after: [string, string] = [viewer.isLiked ? 'Like' : 'Unlike', String(post.like_count + (viewer.isLiked ? -1 : 1))];
    const feedLoads: string[] = [];
    page.on('request', (r) => {
      if (r.url().includes('/feed/home')) feedLoads.push(r.url());
    });

    await openAsModal(page, post.id);
    const modal = page.getByRole('dialog', { name: 'Post' });
    await expect(modal.getByTestId('post-media')).toBeVisible();
    const sent = page.waitForResponse((r) => new RegExp(`/posts/${post.id}/(un)?like$`).test(r.url()));
    await postCell(modal).getByRole('button', { name: before[0]!, exact: true }).click();
    expect(await likeShown(modal)).toEqual(after);
    expect((await sent).ok()).toBe(true);
    await page.screenshot({ path: `${SHOTS}/modal-liked-1280.png` });
    await modal.getByRole('button', { name: 'Close' }).click();
    await expect(modal).toHaveCount(0);
    expect(await likeShown(cell)).toEqual(after);
    // The feed showed it from its own held copy: nothing was reloaded.
    expect(feedLoads).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/feed-after-modal-like-1280.png` });

    // The service refuses the next change: shown at once in the modal and in the cell behind it,
    // then both go back when the refusal arrives.
    let release = () => {};
    const answerHeld = new Promise<void>((resolve) => (release = resolve));
    await page.route(new RegExp(`/posts/${post.id}/(un)?like$`), async (route) => {
      await answerHeld;
      await route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'DOWN', message: 'down' } }) });
    });
    await openAsModal(page, post.id);
    await expect(modal.getByTestId('post-media')).toBeVisible();
    expect(await likeShown(modal)).toEqual(after);
    const refused = page.waitForResponse((r) => new RegExp(`/posts/${post.id}/(un)?like$`).test(r.url()));
    await postCell(modal).getByRole('button', { name: after[0], exact: true }).click();
    await expect.poll(() => likeShown(modal)).toEqual(before);
    expect(await likeShown(cell)).toEqual(before);
    release();
    expect((await refused).status()).toBe(500);
    await expect.poll(() => likeShown(modal)).toEqual(after);
    expect(await likeShown(cell)).toEqual(after);
    await modal.getByRole('button', { name: 'Close' }).click();
    await expect(modal).toHaveCount(0);
    expect(await likeShown(cell)).toEqual(after);
    await page.unroute(new RegExp(`/posts/${post.id}/(un)?like$`));
  });
});

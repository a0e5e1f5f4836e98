import type { Locator, Page } from '@playwright/test';
import { test, expect, signIn, tabTo } from './fixtures';

const SHOTS = 'e2e/artifacts/feed-keyboard';
const SIZES = { wide: { width: 1280, height: 800 }, narrow: { width: 800, height: 600 } };

const feed = (page: Page) => page.getByRole('feed', { name: 'Home feed' });
const postAt = (page: Page, position: number) => feed(page).locator(`article[aria-posinset="${position}"]`);

/** The element is wholly in the window and nothing is drawn over its middle. */
async function expectUncovered(locator: Locator) {
  await expect(locator).toBeInViewport({ ratio: 1 });
  const onTop = await locator.evaluate((el) => {
    const box = el.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit !== null && (hit === el || el.contains(hit));
  });
  expect(onTop, 'nothing covers it').toBe(true);
}

async function apiResult<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

const failWith = (message: string) => ({
  status: 503,
  contentType: 'application/json',
  body: JSON.stringify({ success: false, error: { code: 'UNAVAILABLE', message } }),
});

test.describe('the home feed by keyboard alone', () => {
  for (const [name, size, position, tag] of [
    ['1280 × 800', SIZES.wide, 1, '@dev-build'],
    ['800 × 600', SIZES.narrow, 2, ''],
  ] as const) {
    test(`at ${name}: comments, share and report`, { tag: tag ? [tag] : [] }, async ({ page, context }) => {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      await page.setViewportSize(size);
      await signIn(page);
      await tabTo(page, feed(page));
      for (let i = 1; i < position; i++) await page.keyboard.press('ArrowDown');
      const post = postAt(page, position);
      await expect(post).toBeInViewport({ ratio: 0.9 });

      // Comments: focus goes into the rail, which comes right after its post, and back on Escape.
      const comments = post.getByRole('button', { name: 'Comments' });
      await tabTo(page, comments);
      await page.keyboard.press('Enter');
      const rail = post.getByRole('region', { name: 'Comments' });
      await expect(rail.getByRole('textbox', { name: 'Add a comment' })).toBeFocused();
      await expectUncovered(post.getByRole('button', { name: /^(Like|Unlike)$/ }).first());
      await expectUncovered(rail.getByRole('textbox', { name: 'Add a comment' }));
      await page.screenshot({ path: `${SHOTS}/rail-${size.width}.png` });
      const text = `Typed at ${size.width} ${Date.now().toString(36)}`;
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
      await expect(rail.getByRole('article').filter({ hasText: text })).toBeVisible();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Shift+Tab');
      await expect(rail.locator(':focus')).toHaveCount(1);
      await page.keyboard.press('Escape');
      await expect(rail).toHaveCount(0);
      await expect(comments).toBeFocused();

      // Share and Report from the options button of the action rail.
      const options = post.getByRole('button', { name: 'Post options' });
      await tabTo(page, options);
      await page.keyboard.press('Enter');
      const sheet = page.getByRole('dialog', { name: 'Post options' });
      await tabTo(page, sheet.getByRole('button', { name: 'Share' }));
      await page.keyboard.press('Enter');
      await expect(sheet.getByText('Link copied')).toBeVisible();
      await page.screenshot({ path: `${SHOTS}/options-${size.width}.png` });
      await tabTo(page, sheet.getByRole('button', { name: 'Report' }));
      await page.keyboard.press('Enter');
      await expect(sheet.getByRole('textbox', { name: 'Reason' })).toBeFocused();
      await page.keyboard.type('Spam in the caption');
      await page.route('**/api/reports/create', (route) => route.fulfill(failWith('Reports are paused')), { times: 1 });
      await tabTo(page, sheet.getByRole('button', { name: 'Submit Report' }));
      await page.keyboard.press('Enter');
      await expect(sheet.getByRole('alert')).toHaveText('Reports are paused');
      // The button was disabled while sending, which let focus fall to the page: Tab leads back into the sheet.
      await tabTo(page, sheet.getByRole('button', { name: 'Submit Report' }));
      const sent = page.waitForResponse((r) => r.url().endsWith('/reports/create'));
      await page.keyboard.press('Enter');
      expect((await sent).ok()).toBe(true);
      await expect(sheet).toHaveCount(0);
      await expect(options).toBeFocused();
    });
  }

  test('Home and End go to the first and the last loaded post', async ({ page }) => {
    await signIn(page);
    const loaded = Number(await postAt(page, 1).getAttribute('aria-setsize'));
    expect(loaded).toBeGreaterThan(5);
    await tabTo(page, feed(page));
    await page.keyboard.press('End');
    await expect(postAt(page, loaded)).toBeInViewport({ ratio: 0.9 });
    await page.keyboard.press('Home');
    await expect(postAt(page, 1)).toBeInViewport({ ratio: 0.9 });
  });

  test('the focused feed shows its ring inside the post where the post fills the window', async ({ page }) => {
    await page.setViewportSize(SIZES.narrow);
    await signIn(page);
    await tabTo(page, feed(page));
    const ring = await postAt(page, 1).evaluate((article) => {
      const frame = article.firstElementChild!;
      const after = getComputedStyle(frame, '::after');
      const own = getComputedStyle(frame);
      return { inside: after.borderTopStyle === 'solid' && after.borderTopWidth !== '0px', outside: own.outlineStyle !== 'none' && own.outlineOffset !== '0px' && !own.outlineOffset.startsWith('-') };
    });
    expect(ring).toEqual({ inside: true, outside: false });
    await page.screenshot({ path: `${SHOTS}/focused-feed-800.png` });
  });
});

test.describe('a post by itself', () => {
  test('at 800 × 600 after a reload: the post, its Like and the comment field are all in view', async ({ page }) => {
    await signIn(page);
    const { items } = await apiResult<{ items: Array<{ post: { id: string } }> }>(page, '/feed/home?limit=1');
    await page.setViewportSize(SIZES.narrow);
    await page.goto(`/p/${items[0]!.post.id}`);
    const region = page.getByRole('region', { name: 'Comments' });
    await expect(region.getByRole('heading', { name: 'Comments' })).toBeVisible();
    await expectUncovered(page.getByRole('button', { name: /^(Like|Unlike)$/ }).first());
    await expectUncovered(page.getByRole('button', { name: /preview$/ }).or(page.getByRole('button', { name: 'Comments', exact: true })).first());
    await expectUncovered(region.getByRole('textbox', { name: 'Add a comment' }));
    await page.screenshot({ path: `${SHOTS}/post-800.png` });
    await page.setViewportSize(SIZES.wide);
    await page.screenshot({ path: `${SHOTS}/post-1280.png` });
  });

  test('opened from a profile tile it sits flush beside its comments, and closing gives focus back to the tile', async ({ page }) => {
    await signIn(page);
    const { items } = await apiResult<{ items: Array<{ post: { owner: { username: string } } }> }>(page, '/feed/home?limit=1');
    await page.goto(`/u/${items[0]!.post.owner.username}`);
    const tile = page.locator('a[href^="/p/"]').first();
    await tabTo(page, tile);
    await page.keyboard.press('Enter');
    const modal = page.getByRole('dialog', { name: 'Post' });
    await expect(modal.getByRole('region', { name: 'Comments' }).getByRole('heading', { name: 'Comments' })).toBeVisible();
    const gap = await modal.evaluate((card) => {
      const picture = card.querySelector('[data-testid="post-media"]')!.getBoundingClientRect();
      const rail = card.querySelector('section[aria-label="Comments"]')!.getBoundingClientRect();
      return Math.round(rail.left - picture.right);
    });
    expect(gap).toBeLessThanOrEqual(1);
    await page.screenshot({ path: `${SHOTS}/modal-1280.png` });
    await page.setViewportSize(SIZES.narrow);
    await expectUncovered(modal.getByRole('textbox', { name: 'Add a comment' }));
    await page.screenshot({ path: `${SHOTS}/modal-800.png` });
    await page.keyboard.press('Escape');
    await expect(modal).toHaveCount(0);
    await expect(tile).toBeFocused();
  });
});

test.describe('menus and sheets by keyboard', () => {
  test('the account menu shows a ring on the focused item', async ({ page }) => {
    await signIn(page);
    await tabTo(page, page.getByRole('button', { name: 'Account menu' }));
    await page.keyboard.press('Enter');
    const item = page.getByRole('menu', { name: 'Account' }).getByRole('menuitem').first();
    await tabTo(page, item);
    const outline = await item.evaluate((el) => {
      const style = getComputedStyle(el);
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    expect(outline.style).toBe('solid');
    expect(outline.width).toBeGreaterThanOrEqual(2);
    await page.screenshot({ path: `${SHOTS}/account-menu-1280.png` });
  });

  test('"New playlist" opens with its Name field focused and gives focus back when closed', { tag: '@dev-build' }, async ({ page }) => {
    await signIn(page);
    await page.goto('/library');
    const create = page.getByRole('button', { name: 'Create playlist' }).first();
    await create.focus();
    await page.keyboard.press('Enter');
    const form = page.getByRole('dialog', { name: 'New playlist' });
    await expect(form.getByLabel('Name')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(form).toHaveCount(0);
    await expect(create).toBeFocused();
  });
});

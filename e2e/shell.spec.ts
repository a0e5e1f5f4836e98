import type { Page } from '@playwright/test';
import { test, expect, signIn, DEMO_EMAIL } from './fixtures';

const SHOTS = 'e2e/artifacts/shell';

async function nav(page: Page) {
  return page.getByRole('navigation', { name: 'Main' });
}

test.describe('app shell', () => {
  test('signed out, "/home" goes to "/login"', async ({ page }) => {
    await page.goto('/home');
    await expect(page).toHaveURL(/\/login$/);
    await expect(page.getByRole('navigation', { name: 'Main' })).toHaveCount(0);
  });

  test('an unknown path goes to "/"', async ({ page }) => {
    await page.goto('/no/such/place');
    await expect(page).toHaveURL(/\/$/);
    await expect(page).toHaveTitle(/Velto Music/);
  });

  test('signed in, the shell shows with its navigation at three window widths', async ({ page }) => {
    await signIn(page);
    await page.goto('/home');
    const main = await nav(page);
    await expect(main).toBeVisible();
    for (const label of ['Home', 'Discover', 'Library', 'Messages', 'Profile']) {
      await expect(main.getByRole('link', { name: label, exact: true })).toBeVisible();
    }
    await expect(main.getByRole('link', { name: 'Home', exact: true })).toHaveAttribute('aria-current', 'page');
    await expect(page).toHaveTitle('Home · Velto Music');

    // Wide: five columns, the clock in the right column, the account menu at the foot of the navigation.
    await expect(page.getByRole('button', { name: 'Account menu' })).toBeVisible();
    await expect(page.locator('time')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-1280.png` });

    // 1000 px: the right column and its handle go away; the account menu stays in the navigation.
    await page.setViewportSize({ width: 1000, height: 760 });
    await expect(page.getByRole('button', { name: 'Account menu' })).toBeVisible();
    await expect(page.getByRole('separator', { name: 'Resize navigation' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-1000.png` });

    // 800 px: the navigation becomes a bottom tab bar of icons, no handles, no tooltips.
    await page.setViewportSize({ width: 800, height: 760 });
    await expect(page.getByRole('separator', { name: 'Resize navigation' })).toBeHidden();
    const discover = main.getByRole('link', { name: 'Discover', exact: true });
    const box = (await discover.boundingBox())!;
    expect(box.y).toBeGreaterThan(760 - 80);
    await discover.hover();
    await expect(page.getByRole('tooltip')).toHaveCount(0);
    await page.screenshot({ path: `${SHOTS}-800.png` });

    await discover.click();
    await expect(page).toHaveURL(/\/discover$/);
    await expect(discover).toHaveAttribute('aria-current', 'page');
  });

  test('resizing the navigation persists across a reload', async ({ page }) => {
    await signIn(page);
    await page.goto('/discover');
    const handle = page.getByRole('separator', { name: 'Resize navigation' });
    const box = (await handle.boundingBox())!;
    expect(Math.round(box.x)).toBe(220);
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(140, box.y + 220, { steps: 5 });
    await page.mouse.up();

    const main = await nav(page);
    // Compact: icons only, labels in tooltips to the right.
    await expect(main.getByText('Discover', { exact: true })).toBeHidden();
    await main.getByRole('link', { name: 'Library', exact: true }).hover();
    await expect(page.getByRole('tooltip')).toHaveText('Library');
    await page.screenshot({ path: `${SHOTS}-compact-1280.png` });

    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('velto-shell-layout') ?? 'null'));
    expect(stored).toMatchObject({ navWidth: 140, playerWidth: 320 });

    await page.reload();
    await expect(await nav(page)).toBeVisible();
    const after = (await page.getByRole('separator', { name: 'Resize navigation' }).boundingBox())!;
    expect(Math.round(after.x)).toBe(140);
    await expect((await nav(page)).getByText('Discover', { exact: true })).toBeHidden();
  });

  for (const [width, height] of [
    [800, 600],
    [1100, 700],
    [1280, 800],
  ] as const) {
    test(`at ${width} × ${height} Settings and Log out are reachable with the mouse and the keyboard`, async ({ page }) => {
      await page.setViewportSize({ width, height });
      await signIn(page);
      await page.goto('/discover');
      const trigger = page.getByRole('button', { name: 'Account menu' });
      await trigger.click();
      const menu = page.getByRole('menu', { name: 'Account' });
      await expect(menu.getByRole('menuitem', { name: 'Log out' })).toBeInViewport();
      await page.screenshot({ path: `${SHOTS}-account-${width}.png` });
      await menu.getByRole('menuitem', { name: 'Settings' }).click();
      await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeVisible();

      // Keyboard alone: focus the menu button, open it, reach "Log out".
      await trigger.focus();
      await page.keyboard.press('Enter');
      await expect(menu).toBeVisible();
      const logout = menu.getByRole('menuitem', { name: 'Log out' });
      for (let i = 0; i < 4 && !(await logout.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
      await expect(logout).toBeFocused();
      await page.keyboard.press('Enter');
      await expect(page).toHaveURL(/\/login$/);
    });
  }

  test('the account menu logs out', async ({ page }) => {
    await signIn(page);
    await page.goto('/library');
    await page.getByRole('button', { name: 'Account menu' }).click();
    const menu = page.getByRole('menu', { name: 'Account' });
    await expect(menu).toContainText(DEMO_EMAIL);
    await page.screenshot({ path: `${SHOTS}-account-menu.png` });
    await menu.getByRole('menuitem', { name: 'Log out' }).click();
    await expect(page).toHaveURL(/\/login$/);
    await page.goto('/home');
    await expect(page).toHaveURL(/\/login$/);
  });
});

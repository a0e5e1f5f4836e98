import { test, expect } from './fixtures';

test('the entry document loads the app with its default sharing tags, outside the host', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.goto('/');
  await expect(page).toHaveTitle(/Velto Music/);
  const meta = await page.evaluate(() => ({
    hosted: (globalThis as { __VELTO_HOSTED__?: unknown }).__VELTO_HOSTED__ === true,
    description: document.querySelector('meta[name="description"]')?.getAttribute('content'),
    ogType: document.querySelector('meta[property="og:type"]')?.getAttribute('content'),
    canonical: document.querySelector('link[rel="canonical"]')?.getAttribute('href'),
    ogUrl: document.querySelector('meta[property="og:url"]')?.getAttribute('content'),
    root: document.getElementById('root')?.childElementCount ?? 0,
  }));
  expect(meta.hosted).toBe(false);
  expect(meta.description).toBe('Velto Music — discover underground music.');
  expect(meta.ogType).toBe('website');
  expect(meta.canonical).toMatch(/^https:\/\//);
  expect(meta.ogUrl).toBe(meta.canonical);
  expect(meta.root).toBeGreaterThan(0);
  expect(errors).toEqual([]);
});

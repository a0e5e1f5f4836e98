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

test('the entry document carries a security policy that the app itself never breaks', async ({ page }) => {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (globalThis as { __policyViolations?: string[] }).__policyViolations = seen;
    document.addEventListener('securitypolicyviolation', (e) => seen.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await page.goto('/');
  await expect(page.getByRole('link', { name: 'Log in' }).first()).toBeVisible();
  const result = await page.evaluate(() => {
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '';
    const script = document.createElement('script');
    script.textContent = 'globalThis.__inlineRan = true;';
    document.head.appendChild(script);
    return { policy, inlineRan: (globalThis as { __inlineRan?: unknown }).__inlineRan === true };
  });
  expect(result.policy).toContain("script-src 'self'");
  expect(result.policy).toContain("object-src 'none'");
  expect(result.inlineRan).toBe(false);
  const violations = await page.evaluate(() => (globalThis as { __policyViolations?: string[] }).__policyViolations ?? []);
  // The one violation is the inline script this test tried; the app's own loads break nothing.
  expect(violations.filter((v) => !v.startsWith('script-src') || !v.endsWith('inline'))).toEqual([]);
});

import type { Page } from 'playwright-core';

/**
 * Logs the page in through the service's web log-in, so the session cookie is the page's own.
 * The page must already be on the app's origin. With `waitSeconds`, a refused log-in is tried again
 * once a second: a fresh stand-in hashes its seeded passwords during its first seconds.
 */
export async function logIn(page: Page, email: string, password: string, waitSeconds = 0): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    const status = await page.evaluate(
      async (body) =>
        (
          await fetch('/api/login/email/web', {
            method: 'POST',
            headers: { 'content-type': 'application/json', 'x-requested-via': 'veltowebapp' },
            body: JSON.stringify(body),
          })
        ).status,
      { email, password },
    );
    if (status === 200) return;
    if (attempt >= waitSeconds) throw new Error(`log-in of ${email} failed with ${status}`);
    await page.waitForTimeout(1000);
  }
}

import type { Page, Request } from '@playwright/test';
import { test, expect, signIn } from './fixtures';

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

test.describe('home feed', () => {
  test('pages through two feed pages with one request each', async ({ page }) => {
    const requests = feedRequests(page);
    await signIn(page);
    await expect(posts(page)).toHaveCount(8);
    expect(requests).toHaveLength(1);
    expect(new URL(requests[0]!.url()).searchParams.get('cursor')).toBeNull();
    await page.screenshot({ path: `${SHOTS}/feed-1280.png` });

    const next = page.getByRole('button', { name: 'Next post' });
    for (let i = 0; i < 5; i += 1) await next.click();
    await expect(posts(page)).toHaveCount(16);
    expect(requests).toHaveLength(2);
    expect(new URL(requests[1]!.url()).searchParams.get('cursor')).toBeTruthy();
  });
});

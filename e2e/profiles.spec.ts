import type { Page, Request } from '@playwright/test';
import { test, expect, baseUrl, callApi, signIn, signedInPerson, tabTo } from './fixtures';

const SHOTS = 'e2e/artifacts/profiles';

/** Requests of one method whose path (after /api) matches exactly. */
function watch(page: Page, method: string, path: string): Request[] {
  const seen: Request[] = [];
  page.on('request', (request) => {
    if (request.method() === method && new URL(request.url()).pathname === `/api${path}`) seen.push(request);
  });
  return seen;
}


test.describe('profile pages', () => {
  test('a private account is requested, cancelled, requested again and accepted; the follower then sees its tabs and song', async ({ browser }) => {
    const owner = await signedInPerson(browser, 'own');
    const fan = await signedInPerson(browser, 'fan');
    const { tracks } = await callApi<{ tracks: Array<{ id: string; name: string }> }>(owner.page, 'GET', '/music/velto/search?q=a&limit=5');
    const song = tracks[0]!;
    await callApi(owner.page, 'POST', '/me/update', { is_private: true, profile_song_id: song.id, bio: 'First line\nSecond <b>line</b>' });

    const user = owner.account.username;
    const follows = watch(fan.page, 'POST', `/users/${user}/follow`);
    const unfollows = watch(fan.page, 'POST', `/users/${user}/unfollow`);
    const loads = watch(fan.page, 'GET', `/users/${user}`);
    await fan.page.goto(`/u/${encodeURIComponent(user)}`);
    await expect(fan.page.getByText('This account is private')).toBeVisible();
    await expect(fan.page.getByText('Follow to see their posts and music.')).toBeVisible();
    await expect(fan.page.getByRole('tablist', { name: 'Profile sections' })).toHaveCount(0);
    await expect(fan.page.getByRole('link', { name: new RegExp(song.name) })).toHaveCount(0);
    await expect(fan.page.getByText('Second <b>line</b>')).toBeVisible();
    await fan.page.screenshot({ path: `${SHOTS}/private-1280.png` });
    await fan.page.setViewportSize({ width: 800, height: 600 });
    await fan.page.screenshot({ path: `${SHOTS}/private-800.png` });
    await fan.page.setViewportSize({ width: 1280, height: 800 });

    expect(loads).toHaveLength(1);
    await fan.page.getByRole('button', { name: 'Follow', exact: true }).click();
    await expect(fan.page.getByRole('button', { name: 'Requested' })).toBeVisible();
    expect(follows).toHaveLength(1);
    expect(loads).toHaveLength(2);

    await fan.page.getByRole('button', { name: 'Requested' }).click();
    await expect(fan.page.getByRole('button', { name: 'Follow', exact: true })).toBeVisible();
    expect(unfollows).toHaveLength(1);
    await fan.page.getByRole('button', { name: 'Follow', exact: true }).click();
    await expect(fan.page.getByRole('button', { name: 'Requested' })).toBeVisible();
    expect(follows).toHaveLength(2);

    // The owner accepts through the service until the requests panel lands in the inbox.
    const { followRequests } = await callApi<{ followRequests: Array<{ followerId: string }> }>(owner.page, 'GET', '/me/follow_requests');
    expect(followRequests).toHaveLength(1);
    await callApi(owner.page, 'POST', `/me/follows/${followRequests[0]!.followerId}/accept`);

    await fan.page.reload();
    await expect(fan.page.getByRole('button', { name: 'Following' })).toBeVisible();
    await expect(fan.page.getByRole('tablist', { name: 'Profile sections' })).toBeVisible();
    await expect(fan.page.getByRole('tab', { name: 'Posts', exact: true })).toHaveAttribute('aria-selected', 'true');
    await expect(fan.page.getByText('No posts yet.')).toBeVisible();
    await expect(fan.page.getByRole('link', { name: new RegExp(song.name) })).toBeVisible();
    await expect(fan.page.getByRole('link', { name: '1 followers' })).toHaveAttribute('href', `/u/${encodeURIComponent(user)}/connections?tab=followers`);

    await owner.context.close();
    await fan.context.close();
  });

  test('block and unblock go through the dialogs; the blocked side sees "Profile unavailable"', async ({ browser }) => {
    const blocker = await signedInPerson(browser, 'blk');
    const other = await signedInPerson(browser, 'oth');
    const user = other.account.username;
    const page = blocker.page;
    const blocks = watch(page, 'POST', `/users/${user}/block`);
    await page.goto(`/u/${encodeURIComponent(user)}`);
    await page.getByRole('button', { name: 'More options' }).click();
    const sheet = page.getByRole('dialog', { name: 'Profile options' });
    await expect(sheet).toContainText(`@${user}`);

    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe(`Block @${user}? They wont be able to see your profile or message you.`);
      void dialog.dismiss();
    });
    await sheet.getByRole('button', { name: 'Block' }).click();
    await expect(sheet).toBeVisible();
    expect(blocks).toHaveLength(0);

    page.once('dialog', (dialog) => void dialog.accept());
    await sheet.getByRole('button', { name: 'Block' }).click();
    await expect(sheet).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'More options' })).toBeFocused();
    expect(blocks).toHaveLength(1);
    await expect(page.getByRole('button', { name: 'Follow', exact: true })).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Message' })).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Share' })).toBeVisible();
    await expect(page.getByRole('tablist')).toHaveCount(0);
    await expect(page.getByText('This account is private')).toHaveCount(0);
    await page.screenshot({ path: `${SHOTS}/blocked-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/blocked-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    await other.page.goto(`/u/${encodeURIComponent(blocker.account.username)}`);
    await expect(other.page.getByRole('heading', { name: 'Profile unavailable' })).toBeVisible();
    await expect(other.page.getByRole('alert')).toHaveText('User not found');

    await page.getByRole('button', { name: 'More options' }).click();
    page.once('dialog', (dialog) => {
      expect(dialog.message()).toBe(`Unblock @${user}?`);
      void dialog.accept();
    });
    await page.getByRole('dialog', { name: 'Profile options' }).getByRole('button', { name: 'Unblock' }).click();
    await expect(page.getByRole('button', { name: 'Follow', exact: true })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Message' })).toBeVisible();
    await expect(page.getByRole('tablist', { name: 'Profile sections' })).toBeVisible();

    await blocker.context.close();
    await other.context.close();
  });

  test('a report goes out once with its body, and the share copies the public address', async ({ browser }) => {
    const reporter = await signedInPerson(browser, 'rep');
    const other = await signedInPerson(browser, 'tgt');
    const page = reporter.page;
    await reporter.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseUrl() });
    await page.addInitScript(() => {
      // The desktop build has no system share sheet: the address goes to the clipboard.
      Object.defineProperty(navigator, 'share', { value: undefined, configurable: true });
    });
    const user = other.account.username;
    const { user: target } = await callApi<{ user: { id: string } }>(page, 'GET', `/users/${encodeURIComponent(user)}`);
    await page.goto(`/u/${encodeURIComponent(user)}`);

    await page.getByRole('button', { name: 'Share' }).click();
    await expect(page.getByRole('status').filter({ hasText: 'Link copied' })).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toMatch(new RegExp(`/u/${user.replace('.', '\\.')}$`));

    const reports = watch(page, 'POST', '/reports/create');
    await page.getByRole('button', { name: 'More options' }).click();
    const sheet = page.getByRole('dialog', { name: 'Profile options' });
    await sheet.getByRole('button', { name: 'Report' }).click();
    const reason = sheet.getByRole('textbox', { name: 'Why are you reporting this account?' });
    await expect(reason).toBeFocused();
    await reason.fill('   ');
    await expect(sheet.getByRole('button', { name: 'Submit report' })).toBeDisabled();
    await reason.fill('  Pretends to be someone else  ');
    await sheet.getByRole('button', { name: 'Submit report' }).click();
    await expect(page.getByRole('status').filter({ hasText: 'Report submitted' })).toBeVisible();
    await expect(sheet).toHaveCount(0);
    expect(reports).toHaveLength(1);
    expect(reports[0]!.postDataJSON()).toEqual({
      targetType: 'user',
      targetId: target.id,
      reportedUserId: target.id,
      reason: 'Pretends to be someone else',
      content: { username: user },
    });

    await reporter.context.close();
    await other.context.close();
  });

  test('the grid pages with "Load more" and opens a post over the profile', async ({ page }) => {
    await signIn(page);
    const { items } = await callApi<{ items: Array<{ post: { id: string; owner: { username: string } } }> }>(page, 'GET', '/feed/home?limit=20');
    const username = items[0]!.post.owner.username;
    const { posts } = await callApi<{ posts: Array<{ id: string }> }>(page, 'GET', `/users/${encodeURIComponent(username)}/posts?limit=24`);
    const extra = items.filter((item) => !posts.some((post) => post.id === item.post.id)).slice(0, 3);
    // A repeated post on the second page is skipped.
    const secondPage = [...extra.map((item) => ({ ...item.post, viewer: {} })), { ...posts[0], viewer: {} }];
    const cursors: Array<string | null> = [];
    await page.route(`**/api/users/${encodeURIComponent(username)}/posts*`, async (route) => {
      const cursor = new URL(route.request().url()).searchParams.get('cursor');
      cursors.push(cursor);
      if (cursor === 'page-2') {
        await route.fulfill({ json: { success: true, result: { posts: secondPage }, metadata: { pagination: { nextCursor: null, hasMore: false } } } });
        return;
      }
      const response = await route.fetch();
      const body = await response.json();
      body.metadata = { pagination: { nextCursor: 'page-2', hasMore: true } };
      await route.fulfill({ response, json: body });
    });
    await page.goto(`/u/${encodeURIComponent(username)}`);
    const grid = page.getByRole('list', { name: 'Posts' });
    await expect(grid.getByRole('link')).toHaveCount(posts.length);
    await page.getByRole('button', { name: 'Load more' }).click();
    await expect(grid.getByRole('link')).toHaveCount(posts.length + extra.length);
    await expect(page.getByRole('button', { name: 'Load more' })).toHaveCount(0);
    expect(cursors).toEqual([null, 'page-2']);

    const last = grid.getByRole('link').last();
    const href = await last.getAttribute('href');
    await last.click();
    await expect(page).toHaveURL(new RegExp(`${href}$`));
    await expect(page.getByRole('dialog', { name: 'Post' })).toBeVisible();
    await expect(grid.getByRole('link')).toHaveCount(posts.length + extra.length);
    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(new RegExp(`/u/${encodeURIComponent(username)}$`));
    await expect(grid.getByRole('link')).toHaveCount(posts.length + extra.length);
  });

  test('a late answer for the previous username never shows under the next', async ({ page }) => {
    await signIn(page);
    const { items } = await callApi<{ items: Array<{ post: { owner: { username: string; display_name?: string | null } } }> }>(page, 'GET', '/feed/home?limit=20');
    const names = [...new Set(items.map((item) => item.post.owner.username))];
    const [slow, fast] = names as [string, string];
    let release!: () => void;
    const released = new Promise<void>((resolve) => {
      release = resolve;
    });
    await page.route(`**/api/users/${encodeURIComponent(slow)}`, async (route) => {
      await released;
      await route.continue();
    });
    const slowAnswer = page.waitForResponse((response) => response.url().endsWith(`/api/users/${encodeURIComponent(slow)}`));
    await page.goto(`/u/${encodeURIComponent(slow)}`);
    await expect(page.getByText('Loading profile…')).toBeVisible();
    await page.evaluate((path) => {
      history.pushState({ idx: 1, key: 'next', usr: null }, '', path);
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
    }, `/u/${encodeURIComponent(fast)}`);
    await expect(page.getByText(`@${fast}`, { exact: true })).toBeVisible();
    release();
    await slowAnswer;
    await page.waitForTimeout(300);
    await expect(page.getByText(`@${fast}`, { exact: true })).toBeVisible();
    await expect(page.getByText(`@${slow}`, { exact: true })).toHaveCount(0);
  });

  test('/me shows the badges in order and works from the keyboard alone', async ({ page }) => {
    await signIn(page);
    await page.goto('/me');
    await expect(page.getByRole('heading', { name: 'Demo Listener' })).toBeVisible();
    const badges = page.getByRole('list', { name: 'Badges' }).getByRole('listitem');
    await expect(badges).toHaveText(['Top Curator', 'Early Listener']);
    await expect(badges.first()).toHaveCSS('color', 'rgb(245, 158, 11)');
    await expect(badges.last()).toHaveCSS('background-color', 'rgba(255, 255, 255, 0.12)');
    await expect(page.getByRole('link', { name: '13 followers' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/me-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/me-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    // Keyboard: reach the tabs, move to Reposts, open a repost over the page and close it again.
    const tabs = page.getByRole('tab');
    await page.getByRole('link', { name: 'Edit Profile' }).focus();
    await tabTo(page, page.getByRole('tab', { name: 'Posts', exact: true }));
    await page.keyboard.press('ArrowRight');
    await expect(page.getByRole('tab', { name: 'Reposts' })).toBeFocused();
    await expect(tabs.nth(1)).toHaveAttribute('aria-selected', 'true');
    const grid = page.getByRole('list', { name: 'Reposts' });
    await expect(grid.getByRole('link').first()).toBeVisible();
    await page.keyboard.press('Tab');
    await expect(grid.getByRole('link').first()).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('dialog', { name: 'Post' })).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(/\/me$/);
    await tabTo(page, page.getByRole('tab', { name: 'Reposts' }));
    await page.keyboard.press('ArrowRight');
    await expect(page.getByRole('tab', { name: 'Music' })).toBeFocused();
    await expect(page.getByRole('heading', { name: 'Playlists' })).toBeVisible();
  });

  test('a user page works from the keyboard alone: follow, options sheet and back', async ({ browser }) => {
    const me = await signedInPerson(browser, 'key');
    const other = await signedInPerson(browser, 'kbd');
    const page = me.page;
    await page.goto(`/u/${encodeURIComponent(other.account.username)}`);
    const follow = page.getByRole('button', { name: 'Follow', exact: true });
    await follow.focus();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('button', { name: 'Following' })).toBeFocused();
    await page.getByRole('button', { name: 'More options' }).focus();
    await page.keyboard.press('Enter');
    const sheet = page.getByRole('dialog', { name: 'Profile options' });
    await expect(sheet).toBeVisible();
    await page.keyboard.press('Tab');
    await expect(sheet.getByRole('button', { name: 'Report' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(sheet.getByRole('textbox')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(sheet).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'More options' })).toBeFocused();
    await me.context.close();
    await other.context.close();
  });
});

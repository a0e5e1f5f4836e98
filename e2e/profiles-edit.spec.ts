import { join } from 'node:path';
import type { Page, Request } from '@playwright/test';
import { test, expect, callApi, origins, signIn, signedInPerson, tabTo } from './fixtures';
import { projectRoot } from './service';

const SHOTS = 'e2e/artifacts/profiles-edit';
const PHOTO = join(projectRoot, 'ui/public/brand/logo.png');

/** The bodies of the profile updates the page sends (the picture grant aside). */
function fieldUpdates(page: Page): Array<Record<string, unknown>> {
  const bodies: Array<Record<string, unknown>> = [];
  page.on('request', (request: Request) => {
    if (request.method() !== 'POST' || new URL(request.url()).pathname !== '/api/me/update') return;
    const body = request.postDataJSON() as Record<string, unknown>;
    if (!body.update_avatar) bodies.push(body);
  });
  return bodies;
}

test.describe('edit profile', () => {
  test('a save sends only the changed keys, also from a form filled from an old cached record', async ({ browser }) => {
    const me = await signedInPerson(browser, 'edit');
    const { page } = me;
    const updates = fieldUpdates(page);
    await page.goto('/me/edit');
    await expect(page).toHaveTitle('Edit Profile · Velto Music');
    await page.getByLabel('Display name').fill('  Night Owl  ');
    await page.getByLabel('Bio').fill('Line one\nLine two');
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page).toHaveURL(/\/me$/);
    await expect(page.getByRole('heading', { name: 'Night Owl' })).toBeVisible();
    expect(updates).toEqual([{ displayName: 'Night Owl', bio: 'Line one\nLine two' }]);

    // An old record in the cache: the bio changed since (elsewhere); the form shows the old one.
    const current = await callApi<{ user: Record<string, unknown> }>(page, 'GET', '/me');
    const old = { ...current.user, bio: 'An old bio', display_name: 'Old Name' };
    await page.evaluate((record) => localStorage.setItem('velto-profile-cache', JSON.stringify({ state: { me: record, meLoadedAt: Date.now() }, version: 0 })), old);
    await page.goto('/me/edit');
    await expect(page.getByLabel('Bio')).toHaveValue('An old bio');
    await page.getByLabel('Location').fill('Lisbon');
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page).toHaveURL(/\/me$/);
    expect(updates[1]).toEqual({ location_name: 'Lisbon' });
    const after = await callApi<{ user: { bio: string; display_name: string; location_name: string } }>(page, 'GET', '/me');
    expect(after.user).toMatchObject({ bio: 'Line one\nLine two', display_name: 'Night Owl', location_name: 'Lisbon' });
    await me.context.close();
  });

  test('an Apple song picked in the picker and a new picture, uploaded once, show on /me', async ({ browser }) => {
    const me = await signedInPerson(browser, 'pick');
    const { page } = me;
    const search = await callApi<{ data: { results: { songs: { data: Array<{ id: string; attributes: { name: string; artistName: string } }> } } } }>(page, 'GET', '/music/apple/search?q=an&types=songs');
    const song = search.data.results.songs.data[0]!;
    const puts: string[] = [];
    page.on('request', (request) => {
      if (request.method() === 'PUT') puts.push(request.url());
    });
    const updates = fieldUpdates(page);

    await page.goto('/me/edit?song=1');
    const sheet = page.getByRole('dialog', { name: 'Profile song' });
    await expect(sheet).toBeVisible();
    const box = sheet.getByPlaceholder('Search Velto or Apple Music');
    await expect(box).toBeFocused();
    await box.fill(song.attributes.name);
    const row = sheet.getByRole('button', { name: new RegExp(`^${song.attributes.name}\\s*${song.attributes.artistName}$`) }).last();
    await expect(row).toBeVisible();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: `${SHOTS}/edit-picker-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/edit-picker-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
    await row.click();
    await expect(sheet).toBeHidden();
    await expect(page.getByRole('button', { name: new RegExp(song.attributes.name) })).toBeVisible();

    await page.locator('input[type="file"]').setInputFiles(PHOTO);
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page).toHaveURL(/\/me$/);
    expect(puts).toHaveLength(1);
    expect(new URL(puts[0]!).origin).toBe(new URL(origins().storage).origin);
    expect(updates).toHaveLength(1);
    expect(Object.keys(updates[0]!)).toEqual(['profile_song_id']);
    const saved = await callApi<{ user: { avatar_url: string; profile_song: { name: string; source_id: string } } }>(page, 'GET', '/me');
    expect(saved.user.profile_song.source_id).toBe(song.id);
    await expect(page.getByRole('link', { name: new RegExp(song.attributes.name) })).toBeVisible();
    await expect(page.locator(`img[src="${saved.user.avatar_url}"]`).first()).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/me-after-save-1280.png` });
    await me.context.close();
  });

  test('keyboard only: fields, a switch, the picker and Save', async ({ browser }) => {
    const me = await signedInPerson(browser, 'keys');
    const { page } = me;
    const updates = fieldUpdates(page);
    await page.goto('/me/edit');
    await tabTo(page, page.getByLabel('Display name'));
    await page.keyboard.type('Keys Only');
    const privacy = page.getByRole('button', { name: 'Private account' });
    await tabTo(page, privacy);
    await page.keyboard.press('Space');
    await expect(privacy).toHaveAttribute('aria-pressed', 'true');
    const songButton = page.getByRole('button', { name: 'Pick a track' });
    await tabTo(page, songButton);
    await page.keyboard.press('Enter');
    await expect(page.getByPlaceholder('Search Velto or Apple Music')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog')).toBeHidden();
    await expect(songButton).toBeFocused();
    await tabTo(page, page.getByRole('button', { name: 'Save' }));
    await page.keyboard.press('Enter');
    await expect(page).toHaveURL(/\/me$/);
    expect(updates).toEqual([{ displayName: 'Keys Only', is_private: true }]);
    await me.context.close();
  });
});

test.describe('connections and follow requests', () => {
  test('lists from /me/connections; Back returns to the list, and on a deep link opens the profile; one\'s own row ends on /me', async ({ page }) => {
    await signIn(page);
    await page.goto('/me');
    await page.getByRole('link', { name: /followers/ }).click();
    await expect(page).toHaveURL(/\/me\/connections\?tab=followers$/);
    await expect(page).toHaveTitle('Followers · Velto Music');
    await expect(page.getByText('You', { exact: true })).toBeVisible();
    const rows = page.getByRole('tabpanel').getByRole('link');
    await expect(rows).toHaveCount(13);
    await page.screenshot({ path: `${SHOTS}/connections-1280.png` });
    await page.setViewportSize({ width: 800, height: 600 });
    await page.screenshot({ path: `${SHOTS}/connections-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    // A public account the demo account follows: its followers list shows the demo account's own row.
    const { following } = await callApi<{ following: Array<{ username: string }> }>(page, 'GET', '/me/following');
    let open = '';
    for (const user of following) {
      const { user: record } = await callApi<{ user: { is_private?: boolean } }>(page, 'GET', `/users/${encodeURIComponent(user.username)}`);
      if (!record.is_private) {
        open = user.username;
        break;
      }
    }
    expect(open).not.toBe('');

    await page.getByRole('tab', { name: 'Following' }).click();
    await expect(page).toHaveURL(/\?tab=following$/);
    await expect(page.getByRole('heading', { name: 'Following' })).toBeVisible();
    await expect(rows).toHaveCount(18);
    await page.getByRole('tabpanel').locator(`a[href="/u/${encodeURIComponent(open)}"]`).click();
    await expect(page).toHaveURL(new RegExp(`/u/${open}$`));
    await page.goBack();
    await expect(page).toHaveURL(/\/me\/connections\?tab=following$/);
    await expect(rows).toHaveCount(18);

    // A deep link to that user's followers: the own row ends on /me.
    await page.goto(`/u/${encodeURIComponent(open)}/connections?tab=followers`);
    await expect(page.getByText(`@${open}`, { exact: true })).toBeVisible();
    await page.getByRole('tabpanel').getByRole('link', { name: /@demo$/ }).click();
    await expect(page).toHaveURL(/\/me$/);

    // Back on a deep link opens the profile instead of leaving the app.
    await page.goto(`/u/${encodeURIComponent(open)}/connections`);
    await page.getByRole('button', { name: 'Back' }).click();
    await expect(page).toHaveURL(new RegExp(`/u/${open}$`));
  });

  test('a private account\'s follow request is accepted at /inbox/requests by its owner', async ({ browser }) => {
    const owner = await signedInPerson(browser, 'priv');
    const fan = await signedInPerson(browser, 'asks');
    await owner.page.goto('/me/edit');
    await owner.page.getByRole('button', { name: 'Private account' }).click();
    await owner.page.getByRole('button', { name: 'Save' }).click();
    await expect(owner.page).toHaveURL(/\/me$/);

    await fan.page.goto(`/u/${owner.account.username}`);
    await fan.page.getByRole('button', { name: 'Follow' }).click();
    await expect(fan.page.getByRole('button', { name: 'Requested' })).toBeVisible();

    await owner.page.goto('/inbox/requests');
    await expect(owner.page).toHaveTitle('Follow requests · Messages · Velto Music');
    const row = owner.page.getByRole('listitem').filter({ hasText: `@${fan.account.username}` });
    await expect(row).toBeVisible();
    await owner.page.screenshot({ path: `${SHOTS}/requests-1280.png` });
    await owner.page.setViewportSize({ width: 800, height: 600 });
    await owner.page.screenshot({ path: `${SHOTS}/requests-800.png` });
    await owner.page.setViewportSize({ width: 1280, height: 800 });
    await row.getByRole('button', { name: 'Accept' }).click();
    await expect(row).toBeHidden();
    await expect(owner.page.getByText('No pending requests.')).toBeVisible();

    await fan.page.reload();
    await expect(fan.page.getByRole('button', { name: 'Following' })).toBeVisible();
    await owner.context.close();
    await fan.context.close();
  });
});

// Playlists and the library in Chromium against the stand-in: create with a cover, add, play, remove,
// share and delete; paging; the add-to-playlist sheet; hostile ids; switching accounts.
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { baseUrl, DEMO_EMAIL, DEMO_PASSWORD, expect, newVerifiedAccount, origins, signIn, test, type Account } from './fixtures';
import { projectRoot } from './service';

const SHOTS = 'e2e/artifacts/playlists';
const COVER = join(projectRoot, 'ui/public/brand/logo.png');

interface Track {
  id: string;
  name: string;
  music_url?: string | null;
}

async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

async function apiPost<T>(page: Page, path: string, data: unknown): Promise<T> {
  const response = await page.request.post(`/api${path}`, { data, headers: { origin: baseUrl() } });
  expect(response.ok(), `${path} answers: ${await response.text()}`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

async function playableTracks(page: Page): Promise<Track[]> {
  const { tracks } = await api<{ tracks: Track[] }>(page, '/music/velto/search?q=a&limit=20');
  // Distinct names, so that a search by name finds the one meant.
  const names = new Map<string, number>();
  for (const t of tracks) names.set(t.name, (names.get(t.name) ?? 0) + 1);
  const playable = tracks.filter((t) => t.music_url && names.get(t.name) === 1);
  expect(playable.length).toBeGreaterThanOrEqual(3);
  return playable;
}

const sidePanel = (page: Page) => page.getByRole('region', { name: 'Your Library' });

test.describe.serial('a listener with a fresh account', () => {
  let account: Account;

  test.beforeAll(async () => {
    account = await newVerifiedAccount('pl');
  });

  test('creates a private playlist with a cover, adds tracks, plays, removes, shares and deletes it', async ({ page, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await signIn(page, account.email, account.password);
    const tracks = await playableTracks(page);

    await page.goto('/library');
    await expect(page).toHaveTitle('Library · Velto Music');
    await expect(page.getByText('No playlists yet. Create one to get started.')).toBeVisible();
    await expect(sidePanel(page).getByText('No playlists yet.')).toBeVisible();

    await page.getByRole('button', { name: 'Create playlist' }).first().click();
    const form = page.getByRole('dialog', { name: 'New playlist' });
    await expect(form.getByLabel('Name')).toBeFocused();
    await form.getByLabel('Name').fill('Night drive');
    await form.getByLabel('Description').fill('Long roads');
    await form.getByLabel('Visibility').selectOption('private');
    await form.getByLabel('Cover image').setInputFiles(COVER);
    const put = page.waitForRequest((r) => r.method() === 'PUT');
    await form.getByRole('button', { name: 'Create' }).click();
    expect(new URL((await put).url()).origin).toBe(new URL(origins().storage).origin);
    await expect(page).toHaveURL(/\/library\/playlists\/[^/]+$/);
    const playlistUrl = page.url();
    await expect(page.getByRole('heading', { name: 'Night drive', level: 1 })).toBeVisible();
    await expect(page).toHaveTitle('Night drive · Velto Music');
    await expect(page.getByText('This playlist is empty.')).toBeVisible();
    await expect(sidePanel(page).getByRole('link', { name: /Night drive/ })).toHaveAttribute('aria-current', 'page');
    const detail = await api<{ playlist: { image_url: string | null; visibility: string } }>(page, new URL(playlistUrl).pathname.replace('/library', ''));
    expect(detail.playlist.visibility).toBe('private');
    expect(detail.playlist.image_url).toBeTruthy();

    // Add three tracks from the add page.
    await page.getByRole('link', { name: 'Add tracks' }).click();
    await expect(page).toHaveTitle('Add tracks · Velto Music');
    const search = page.getByPlaceholder('Search Velto songs');
    await expect(search).toBeFocused();
    await search.fill('a');
    await expect(page.getByText('No tracks found.')).toHaveCount(0);
    for (const track of tracks.slice(0, 3)) {
      await search.fill(track.name);
      const row = page.getByRole('listitem').filter({ hasText: track.name }).first();
      await row.getByRole('button', { name: `Add track ${track.name}` }).click();
      await expect(row.getByRole('button', { name: `Added ${track.name}` })).toHaveText('Added');
    }
    await page.getByRole('button', { name: 'Back' }).click();
    await expect(page).toHaveURL(playlistUrl);
    await expect(page.getByText('3 tracks', { exact: true })).toBeVisible();
    const rows = page.getByRole('region', { name: 'Tracks' }).getByRole('listitem');
    await expect(rows).toHaveCount(3);
    await page.screenshot({ path: `${SHOTS}/playlist-1280.png` });

    // Play from the second row.
    await rows.nth(1).click();
    await expect(page.getByRole('region', { name: 'Player' }).getByText(tracks[1]!.name).first()).toBeVisible();

    // Remove the first track through its menu.
    await rows.nth(0).hover();
    await rows.nth(0).getByRole('button', { name: 'Track options' }).click();
    await page.getByRole('menuitem', { name: 'Remove from Playlist' }).click();
    await expect(rows).toHaveCount(2);
    await expect(page.getByText('2 tracks', { exact: true })).toBeVisible();

    // Share copies the link and keeps the menu open with the hint.
    await page.getByRole('button', { name: 'Playlist options' }).click();
    await page.getByRole('menuitem', { name: 'Share' }).click();
    await expect(page.getByRole('menu').getByText('Link copied')).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toContain(new URL(playlistUrl).pathname);
    await page.keyboard.press('Escape');

    // Delete to "/library".
    await page.getByRole('button', { name: 'Playlist options' }).click();
    await page.getByRole('menuitem', { name: 'Delete Playlist' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Delete this playlist?' });
    await expect(dialog.getByText("This can't be undone.")).toBeVisible();
    await dialog.getByRole('button', { name: 'Delete Playlist' }).click();
    await expect(page).toHaveURL(/\/library$/);
    await expect(sidePanel(page).getByRole('link', { name: /Night drive/ })).toHaveCount(0);
  });

  test('a 75-item playlist pages 30, 30 and 15 without duplicates', async ({ page }) => {
    await signIn(page, account.email, account.password);
    const tracks = await playableTracks(page);
    const { playlistId } = await apiPost<{ playlistId: string }>(page, '/playlists/create', { name: 'Long one', visibility: 'public', has_image: false });
    for (let i = 0; i < 75; i += 1) await apiPost(page, `/playlists/${playlistId}/items/add`, { veltoTrackId: tracks[i % tracks.length]!.id });

    const pages: number[] = [];
    page.on('response', async (response) => {
      if (new URL(response.url()).pathname === `/api/playlists/${playlistId}`) pages.push(((await response.json()) as { result: { playlist: { items: unknown[] } } }).result.playlist.items.length);
    });
    await page.goto(`/library/playlists/${playlistId}`);
    const rows = page.getByRole('region', { name: 'Tracks' }).getByRole('listitem');
    await expect(rows).toHaveCount(30);
    for (let i = 0; i < 5 && (await rows.count()) < 75; i += 1) {
      await rows.last().scrollIntoViewIfNeeded();
      await page.mouse.wheel(0, 4000);
      await page.waitForTimeout(300);
    }
    await expect(rows).toHaveCount(75);
    expect(pages).toEqual([30, 30, 15]);
  });

  test('the add-to-playlist sheet toggles membership', { tag: '@dev-build' }, async ({ page }) => {
    await signIn(page, account.email, account.password);
    const [track] = await playableTracks(page);
    const { playlistId } = await apiPost<{ playlistId: string }>(page, '/playlists/create', { name: 'Sheet target', visibility: 'public', has_image: false });
    await page.goto(`/tracks/${track!.id}`);
    await page.getByRole('button', { name: 'Add to playlist' }).click();
    const sheet = page.getByRole('dialog', { name: 'Add to playlist' });
    const row = sheet.getByRole('button', { name: /Sheet target/ });
    await expect(row).toHaveAttribute('aria-pressed', 'false');
    await row.click();
    await expect(row).toHaveAttribute('aria-pressed', 'true');
    await expect(row).toContainText('1 tracks');
    await row.click();
    await expect(row).toHaveAttribute('aria-pressed', 'false');
    const { memberships } = await api<{ memberships: Array<{ playlistId: string }> }>(page, `/me/playlists/track-membership?veltoTrackId=${track!.id}`);
    expect(memberships.filter((m) => m.playlistId === playlistId)).toEqual([]);
  });

  test('a description of one long word wraps inside the window at 800 × 600', async ({ page }) => {
    await page.setViewportSize({ width: 800, height: 600 });
    await signIn(page, account.email, account.password);
    const word = 'underground'.repeat(40);
    const { playlistId } = await apiPost<{ playlistId: string }>(page, '/playlists/create', { name: 'Wide words', description: word, visibility: 'public', has_image: false });
    await page.goto(`/library/playlists/${playlistId}`);
    const description = page.getByText(word);
    await expect(description).toBeVisible();
    const box = await description.boundingBox();
    expect(box!.x + box!.width).toBeLessThanOrEqual(800);
    expect(await description.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(800);
  });

  test('an id that is not one path segment never reaches another endpoint', async ({ page }) => {
    await signIn(page, account.email, account.password);
    const hits: string[] = [];
    page.on('request', (r) => hits.push(new URL(r.url()).pathname));
    await page.goto('/library/playlists/..%2Fme%2Fdelete%3F/add');
    await page.getByPlaceholder('Search Velto songs').fill('a');
    await page.getByPlaceholder('Search Velto songs').fill('an');
    await page.getByRole('button', { name: 'Add track' }).first().click();
    await expect(page.getByRole('alert')).toBeVisible();
    expect(hits.filter((p) => p.startsWith('/api/me/delete'))).toEqual([]);
    const session = await api<{ user: { email: string } }>(page, '/session');
    expect(session.user.email).toBe(account.email);
  });

  test('signing out with a list request pending and in as another account shows only its own data', async ({ page }) => {
    await signIn(page, account.email, account.password);
    await page.goto('/library');
    await expect(page.getByRole('link', { name: /Long one/ }).first()).toBeVisible();

    // The first list request after the reload is held back until the other account is signed in.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let holding = true;
    await page.route('**/api/me/playlists?*', async (route) => {
      if (holding) {
        holding = false;
        await held;
      }
      await route.continue();
    });
    await page.evaluate(() => {
      const stored = JSON.parse(localStorage.getItem('velto-playlist-cache') ?? '{}') as { state?: Record<string, unknown> };
      localStorage.setItem('velto-playlist-cache', JSON.stringify({ state: { ...stored.state, myPlaylistsLoadedAt: 1 }, version: 0 }));
    });
    await page.reload();
    await expect(page.getByRole('link', { name: /Long one/ }).first()).toBeVisible();
    await page.getByRole('button', { name: 'Account menu' }).click();
    await page.getByRole('menuitem', { name: 'Log out' }).click();
    await expect(page).toHaveURL(/\/login$/);

    // From here on, any frame showing the first account's playlists is recorded.
    await page.evaluate(() => {
      const w = window as unknown as { leaked: boolean };
      w.leaked = false;
      new MutationObserver(() => {
        if (/Long one|Sheet target/.test(document.body.innerText)) w.leaked = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByLabel('Email').fill(DEMO_EMAIL);
    await page.getByLabel('Password').fill(DEMO_PASSWORD);
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page).toHaveURL(/\/home$/);
    release();
    await page.getByRole('link', { name: 'Library' }).first().click();
    await expect(sidePanel(page).getByRole('link').first()).toBeVisible();
    await expect(page.getByRole('main').getByRole('link').first()).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { leaked: boolean }).leaked)).toBe(false);
    await expect(page.getByRole('link', { name: /Long one|Sheet target/ })).toHaveCount(0);
  });
});

test('the library, its side panel and a playlist look right wide and compact', async ({ page }) => {
  await signIn(page);
  await page.goto('/library');
  await expect(sidePanel(page).getByRole('link').first()).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/library-1280.png` });
  await sidePanel(page).getByRole('link').first().click();
  await expect(page.getByRole('heading', { name: 'Tracks' })).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/demo-playlist-1280.png` });

  await page.evaluate(() => localStorage.setItem('velto-shell-layout', JSON.stringify({ navWidth: 72 })));
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Tracks' })).toBeVisible();
  await sidePanel(page).getByRole('link').first().hover();
  await expect(page.getByRole('tooltip')).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/compact-panel-1000.png` });

  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto('/library');
  await expect(page.getByRole('heading', { name: 'Library' })).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/library-800.png` });
});

test('the Apple Music tab shows the rails, browses trending with Load more and searches the catalogue', async ({ page }) => {
  await signIn(page);
  await page.goto('/library');
  const tabButton = page.getByRole('button', { name: /Your Library|Apple Music/ }).and(page.locator('[aria-haspopup="menu"]'));
  await tabButton.click();
  await expect(tabButton).toHaveAttribute('aria-expanded', 'true');
  await page.getByRole('menuitemradio', { name: 'Apple Music' }).click();
  await expect(page.getByRole('heading', { name: 'Saved Tracks' })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Liked Tracks' })).toBeVisible();
  await expect(page.getByRole('heading', { name: 'Trending Songs' })).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/apple-tab-1280.png` });
  expect(await page.evaluate(() => localStorage.getItem('velto-library-tab'))).toBe('apple');

  await page.getByRole('region', { name: 'Trending Songs' }).getByRole('link', { name: 'See all' }).click();
  await expect(page).toHaveURL(/\/library\/apple\/browse\?filter=songs$/);
  await expect(page).toHaveTitle('Trending · Apple Music · Velto Music');
  const rows = page.getByRole('main').getByRole('listitem');
  await expect(rows).toHaveCount(20);
  await page.getByRole('button', { name: 'Load more' }).click();
  await expect.poll(() => rows.count()).toBeGreaterThan(20);
  await page.getByRole('button', { name: 'Albums' }).click();
  await expect(page).toHaveURL(/filter=albums$/);

  await page.goto('/library/apple/search');
  await expect(page).toHaveTitle('Search Apple Music · Velto Music');
  const box = page.getByPlaceholder('Search Apple Music');
  await expect(box).toBeFocused();
  await box.fill('a');
  await expect(page.getByText('Keep typing to search.')).toBeVisible();
  await box.fill('an');
  await expect(page.getByRole('main').getByRole('link').first()).toBeVisible();
  for (const kind of ['Albums', 'Artists']) {
    await page.getByRole('button', { name: kind }).click();
    await expect(page.getByRole('main').getByRole('link').first()).toBeVisible();
  }
  await page.screenshot({ path: `${SHOTS}/apple-search-1280.png` });
});

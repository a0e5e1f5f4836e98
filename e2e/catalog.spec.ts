// The catalogue in Chromium against the stand-in: discover and search, album, artist and release
// pages, and lyrics in the now-playing panel and on their own page.
import type { Page, Request } from '@playwright/test';
import { test, expect, signIn } from './fixtures';
import './support/player-hook';

const SHOTS = 'e2e/artifacts/catalog';

interface Track {
  id: string;
  name: string;
  owner_id?: string;
  music_url?: string | null;
  has_lyrics?: boolean;
  release_id?: string | null;
}

interface LyricLine {
  t?: number;
  e?: string;
  o?: string;
}

interface Lyrics {
  is_synced: boolean;
  original_language?: string;
  has_translation?: boolean;
  lyrics_json: LyricLine[];
}

async function api<T>(page: Page, path: string): Promise<T> {
  const response = await page.request.get(`/api${path}`);
  expect(response.ok(), `${path} answers`).toBe(true);
  return ((await response.json()) as { result: T }).result;
}

async function lyricsOf(page: Page, id: string): Promise<Lyrics | null> {
  const response = await page.request.get(`/api/music/velto/songs/${id}/lyrics`);
  if (!response.ok()) return null;
  return ((await response.json()) as { result: { lyrics: Lyrics } }).result.lyrics;
}

const shownCount = (lyrics: Lyrics) => lyrics.lyrics_json.filter((l) => (l.e ?? '').trim() !== '♪' && ((l.e || l.o) ?? '').trim() !== '').length;

/** Playable tracks of other users that have lyrics matching `accept`. */
async function trackWithLyrics(page: Page, accept: (lyrics: Lyrics) => boolean): Promise<{ track: Track; lyrics: Lyrics }> {
  const { user } = await api<{ user: { id: string } }>(page, '/session');
  for (const q of ['a', 'e', 'o', 'i']) {
    const { tracks } = await api<{ tracks: Track[] }>(page, `/music/velto/search?q=${q}&limit=50`);
    for (const track of tracks.filter((t) => t.has_lyrics && t.music_url && t.owner_id !== user.id)) {
      const lyrics = await lyricsOf(page, track.id);
      if (lyrics && accept(lyrics)) return { track, lyrics };
    }
  }
  throw new Error('no seeded track with such lyrics');
}

/** Records the API calls whose path matches. */
function watch(page: Page, path: RegExp): Request[] {
  const seen: Request[] = [];
  page.on('request', (request) => {
    if (path.test(new URL(request.url()).pathname)) seen.push(request);
  });
  return seen;
}

const player = (page: Page) => page.getByRole('region', { name: 'Player' });

test.describe('catalogue', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(() => {
      window.__VELTO_E2E__ = true;
    });
    await signIn(page);
  });

  test('discover shows its rails, suggests after a pause, searches on Enter and opens a velto song', async ({ page, context }) => {
    const discover = watch(page, /\/api\/discover$/);
    await context.route(/^https:\/\/music\.apple\.com\//, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<title>Outside</title>' }));
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Discover' }).click();
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
    await expect(page).toHaveTitle('Discover · Velto Music');
    // The rails below the first follow it by a frame.
    await expect(page.getByRole('region', { name: 'Popular Creators' })).toBeAttached();
    const titles = await page.locator('main h2').allTextContents();
    const rails = titles.filter((t) => ['For You', 'Trending on Velto', 'New Releases', 'Featured Playlists', 'Popular Creators'].includes(t));
    expect(rails).toEqual(['For You', 'Trending on Velto', 'New Releases', 'Featured Playlists', 'Popular Creators']);
    expect(discover).toHaveLength(1);
    await page.screenshot({ path: `${SHOTS}/discover-1280.png` });
    await page.setViewportSize({ width: 700, height: 800 });
    await page.screenshot({ path: `${SHOTS}/discover-700.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    // The spotlight opens its outside address in a new window.
    const [popup] = await Promise.all([page.waitForEvent('popup'), page.getByText('Artist Spotlight').click()]);
    expect(popup.url()).toMatch(/^https:\/\/music\.apple\.com\/us\/artist\//);
    await popup.close();

    const track = (await api<{ tracks: Track[] }>(page, '/music/velto/search?q=a&limit=20')).tracks[0]!;
    const start = track.name.slice(0, 4);
    const suggestions = watch(page, /\/api\/search\/suggestions$/);
    const searches = watch(page, /\/api\/search$/);
    const box = page.getByRole('searchbox', { name: 'Search' });
    await box.click();
    await expect(page.getByText('Search for artists, songs, playlists, and profiles.')).toBeVisible();
    await box.pressSequentially(start, { delay: 40 });
    await expect(page.getByRole('list', { name: 'Suggestions' })).toBeVisible();
    expect(suggestions).toHaveLength(1);
    expect(new URL(suggestions[0]!.url()).searchParams.get('q')).toBe(start.trim());

    await box.press('Enter');
    await expect(page.getByRole('heading', { name: 'Velto Songs' })).toBeVisible();
    expect(searches).toHaveLength(1);
    await page.screenshot({ path: `${SHOTS}/search-results.png` });
    await page.getByRole('button', { name: new RegExp(track.name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')) }).first().click();
    await expect(page).toHaveURL(new RegExp(`/tracks/${track.id}$`));
  });

  test('the search box shows a focus ring when reached by keyboard', async ({ page }) => {
    await page.goto('/discover');
    const box = page.getByRole('searchbox', { name: 'Search' });
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
    await box.focus();
    await expect(box).toBeFocused();
    const ring = await box.evaluate((field) => {
      const style = getComputedStyle(field.parentElement!);
      return { style: style.outlineStyle, width: style.outlineWidth };
    });
    expect(ring).toEqual({ style: 'solid', width: '2px' });
    await page.screenshot({ path: `${SHOTS}/discover-search-focus.png`, clip: { x: 0, y: 0, width: 1280, height: 160 } });
  });

  test('by keyboard the rails are reached past the search box; a refused discover says so and Try again loads it @dev-build', async ({ page }) => {
    let refuse = true;
    await page.route(/\/api\/discover(\?|$)/, (route) => (refuse ? route.abort('connectionrefused') : route.continue()));
    await page.goto('/discover');
    await expect(page.getByRole('alert')).toHaveText('Couldnt load discover');
    refuse = false;
    await page.getByRole('button', { name: 'Try again' }).click();
    await expect(page.getByRole('region', { name: 'Popular Creators' })).toBeAttached();

    // Forward from the navigation: the skip button comes before the search box, whose focus would
    // switch to search mode and hide the rails.
    await page.getByRole('button', { name: 'Account menu' }).focus();
    const skip = page.getByRole('button', { name: 'Skip to recommendations' });
    for (let i = 0; i < 4 && !(await skip.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press('Tab');
    await expect(skip).toBeFocused();
    await expect(skip).toBeInViewport();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await expect(page.getByRole('region', { name: 'For You' }).getByRole('link').first()).toBeFocused();
    await expect(page.getByRole('searchbox', { name: 'Search' })).not.toBeFocused();
    await page.screenshot({ path: `${SHOTS}/discover-skip.png` });
  });

  test('a badge suggestion shows its title’s answer under the typed text; Cancel and the keyboard', async ({ page }) => {
    await page.goto('/discover');
    const box = page.getByRole('searchbox', { name: 'Search' });
    await box.click();
    await box.fill('Verif');
    const badge = page.getByRole('button', { name: /Badge\s*Verified/ });
    await badge.click();
    await expect(page.getByText(/No results for “Verified”\.|Profiles/).first()).toBeVisible();
    await expect(box).toHaveValue('Verif');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
    await expect(box).toHaveValue('');

    // Keyboard alone: type, down to the first suggestion, Enter opens it; Escape cancels.
    await box.focus();
    await page.keyboard.type('Verif');
    await expect(page.getByRole('list', { name: 'Suggestions' })).toBeVisible();
    await page.keyboard.press('ArrowDown');
    await expect(page.getByRole('list', { name: 'Suggestions' }).getByRole('button').first()).toBeFocused();
    await page.keyboard.press('ArrowUp');
    await expect(box).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(page.getByRole('region', { name: 'For You' })).toBeVisible();
    await box.focus();
    await page.keyboard.type('Verif');
    await expect(page.getByRole('list', { name: 'Suggestions' })).toBeVisible();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expect(page.getByText(/No results for “Verified”\.|Profiles/).first()).toBeVisible();
  });

  test('an album plays as a queue named after it; like and save survive a reload; a failing like returns', async ({ page }) => {
    const { results } = await api<{ results: { albums: Array<{ id: string; source_id: string; name: string }> } }>(page, '/search?q=e&perTypeLimit=10');
    let chosen: { source_id: string; name: string } | null = null;
    for (const album of results.albums) {
      const detail = await api<{ viewer: { isLiked: boolean; isSaved: boolean }; songs: Array<{ preview_url?: string }> }>(page, `/music/apple/albums/${album.source_id}`);
      if (!detail.viewer.isLiked && !detail.viewer.isSaved && detail.songs.some((s) => s.preview_url)) {
        chosen = album;
        break;
      }
    }
    expect(chosen).not.toBeNull();
    const album = chosen!;
    const requests = watch(page, /\/api\/music\/apple\/albums\//);
    await page.goto(`/albums/apple/${encodeURIComponent(album.source_id)}`);
    await expect(page.getByRole('heading', { level: 1, name: album.name })).toBeVisible();
    expect(requests).toHaveLength(1);
    await page.screenshot({ path: `${SHOTS}/album-1280.png` });
    await page.setViewportSize({ width: 800, height: 800 });
    await page.screenshot({ path: `${SHOTS}/album-800.png` });
    await page.setViewportSize({ width: 1280, height: 800 });

    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    await player(page).getByRole('button', { name: 'Queue' }).click();
    await expect(page.getByRole('region', { name: 'Up Next' })).toContainText(new RegExp(`\\d+ songs · ${album.name}`));
    await page.keyboard.press('Escape');

    const like = page.getByRole('button', { name: 'Like', exact: true });
    const save = page.getByRole('button', { name: 'Save', exact: true });
    await like.click();
    await save.click();
    await expect(like).toHaveAttribute('aria-pressed', 'true');
    await page.waitForLoadState('networkidle');
    await page.reload();
    await expect(like).toHaveAttribute('aria-pressed', 'true');
    await expect(save).toHaveAttribute('aria-pressed', 'true');

    // Put the demo account back as it was.
    await like.click();
    await save.click();
    await expect(like).toHaveAttribute('aria-pressed', 'false');
    await page.waitForLoadState('networkidle');

    await page.route(/\/api\/music\/albums\/[^/]+\/like$/, (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'X', message: 'down' } }) }));
    await like.click();
    await expect(like).toHaveAttribute('aria-pressed', 'false');
    await expect(page.getByText('down')).toHaveCount(0);
  });

  test('an artist stays followed across a reload and loads its whole discography', async ({ page }) => {
    const { results } = await api<{ results: { artists: Array<{ source_id: string; name: string; has_full_discography: boolean }> } }>(page, '/search?q=a&perTypeLimit=20');
    const partial = results.artists.filter((a) => a.has_full_discography === false);
    expect(partial.length).toBeGreaterThan(0);
    const artist = partial[partial.length - 1]!;
    await page.goto(`/artists/apple/${encodeURIComponent(artist.source_id)}`);
    await expect(page.getByRole('heading', { level: 1, name: artist.name })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/artist.png` });
    const follow = page.getByRole('button', { name: /^Follow(ing)?$/ });
    const wasFollowing = (await follow.getAttribute('aria-pressed')) === 'true';
    if (wasFollowing) await follow.click();
    await expect(follow).toHaveText('Follow');
    await follow.click();
    await expect(follow).toHaveText('Following');
    await page.waitForLoadState('networkidle');
    await page.reload();
    await expect(page.getByRole('button', { name: 'Following' })).toBeVisible();
    if (!wasFollowing) {
      await page.getByRole('button', { name: 'Following' }).click();
      await expect(page.getByRole('button', { name: 'Follow', exact: true })).toBeVisible();
    }

    const tiles = page.getByRole('list', { name: 'Albums' }).getByRole('link');
    const before = await tiles.count();
    await page.getByRole('button', { name: 'Load discography' }).click();
    await expect(page.getByRole('heading', { level: 1, name: artist.name })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Load discography' })).toHaveCount(0);
    expect(await tiles.count()).toBeGreaterThan(before);
  });

  test('a release found through a track plays with its owner as artist', async ({ page }) => {
    let release: { id: string; owner: { display_name?: string; username: string } } | null = null;
    for (const q of ['a', 'e']) {
      const { tracks } = await api<{ tracks: Track[] }>(page, `/music/velto/search?q=${q}&limit=50`);
      const found = tracks.find((t) => t.release_id);
      if (found) {
        const detail = await api<{ owner: { display_name?: string; username: string } }>(page, `/music/velto/releases/${found.release_id}`);
        release = { id: found.release_id!, owner: detail.owner };
        break;
      }
    }
    expect(release).not.toBeNull();
    await page.goto(`/albums/velto/${release!.id}`);
    const owner = release!.owner.display_name || release!.owner.username;
    await expect(page.getByRole('link', { name: owner, exact: true }).first()).toBeVisible();
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.state().currentTrack?.artistName)).toBe(owner);
  });

  test('synced lyrics follow the song in the panel and on their page, where a tapped line seeks and a wheel turn returns after 4 s', async ({ page }) => {
    test.setTimeout(120_000);
    const { track, lyrics } = await trackWithLyrics(page, (l) => l.is_synced && shownCount(l) >= 10);
    let releaseLyrics: () => void = () => {};
    const held = new Promise<void>((resolve) => (releaseLyrics = resolve));
    await page.route(new RegExp(`/api/music/velto/songs/${track.id}/lyrics$`), async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(`/tracks/${track.id}`);
    await page.getByRole('button', { name: 'Play', exact: true }).first().click();
    const panel = page.getByRole('complementary').getByRole('region', { name: 'Lyrics' }).or(page.getByRole('region', { name: 'Lyrics' })).first();
    await expect(panel.getByText('Loading lyrics…')).toBeVisible();
    releaseLyrics();
    const shown = lyrics.lyrics_json.filter((l) => (l.e ?? '').trim() !== '♪' && ((l.e || l.o) ?? '').trim() !== '');
    const textOf = (l: LyricLine) => ((lyrics.original_language ?? 'en') !== 'en' ? l.o || l.e : l.e || l.o)!.trim();
    // A line from the middle whose text appears once, so the page names it alone.
    const pick = shown.slice(6).find((l) => shown.filter((other) => textOf(other) === textOf(l)).length === 1) ?? shown[8]!;
    const pickText = textOf(pick);
    await expect(panel.getByText(pickText, { exact: true }).first()).toBeVisible();
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.clock().duration)).toBeGreaterThan(0);

    // A seek to a line (paused, so the song does not move on) makes it the bold one, centred in the
    // viewport by a transform, not a scroll.
    // On a busy machine the play may still be starting when the first seek lands: pause and seek
    // again until the clock is there.
    await expect
      .poll(() =>
        page.evaluate((t) => {
          const hook = window.__veltoPlayer!;
          if (hook.state().isPlaying) hook.togglePlay();
          if (hook.clock().currentTime < t / 1000) hook.seek((t + 300) / 1000 / hook.clock().duration);
          return hook.clock().currentTime;
        }, pick.t ?? 0),
      )
      .toBeGreaterThanOrEqual((pick.t ?? 0) / 1000);
    const line = panel.getByText(pickText, { exact: true }).first();
    await expect(line).toHaveAttribute('data-state', 'active');
    // The move is animated: on a busy machine it can take longer than its nominal length.
    await expect(async () => {
      const geometry = await line.evaluate((el) => {
        const viewport = el.parentElement!.parentElement!;
        const a = el.getBoundingClientRect();
        const v = viewport.getBoundingClientRect();
        return { lineMid: a.top + a.height / 2, viewMid: v.top + v.height / 2, scrollTop: viewport.scrollTop, transform: getComputedStyle(el.parentElement!).transform, weight: getComputedStyle(el).fontWeight };
      });
      expect(Math.abs(geometry.lineMid - geometry.viewMid)).toBeLessThan(24);
      expect(geometry.scrollTop).toBe(0);
      expect(geometry.transform).not.toBe('none');
      expect(Number(geometry.weight)).toBeGreaterThanOrEqual(700);
    }).toPass({ timeout: 10_000 });
    await page.screenshot({ path: `${SHOTS}/lyrics-panel.png` });

    // The page: a tapped line puts the clock at its start; after a wheel turn the list returns to the sung line.
    await panel.hover();
    await panel.getByRole('button', { name: 'Show all lyrics' }).click();
    await expect(page).toHaveURL(new RegExp(`/tracks/${track.id}/lyrics$`));
    const target = shown.slice(2).find((l) => l !== pick && shown.filter((other) => textOf(other) === textOf(l)).length === 1) ?? shown[3]!;
    const targetText = textOf(target);
    await page.getByRole('button', { name: targetText, exact: true }).first().click();
    await expect.poll(() => page.evaluate(() => window.__veltoPlayer!.clock().currentTime)).toBeGreaterThanOrEqual((target.t ?? 0) / 1000 - 0.05);
    await page.screenshot({ path: `${SHOTS}/lyrics-page.png` });
    const list = page.getByRole('list', { name: 'Lyrics' });
    await page.waitForTimeout(800);
    const centred = await list.evaluate((el) => el.scrollTop);
    await list.hover();
    await page.mouse.wheel(0, 900);
    await page.waitForTimeout(500);
    expect(Math.abs((await list.evaluate((el) => el.scrollTop)) - centred)).toBeGreaterThan(100);
    await page.waitForTimeout(4500);
    const active = list.locator('button[data-active]');
    const offCentre = await active.evaluate((el) => {
      const list = el.closest('ol')!.getBoundingClientRect();
      const a = el.getBoundingClientRect();
      return Math.abs(a.top + a.height / 2 - (list.top + list.height / 2));
    });
    expect(offCentre).toBeLessThan(60);
  });

  test('a Spanish song toggles its translation and starts in Spanish after a reload; a failure shows only the fixed text', async ({ page }) => {
    const { track, lyrics } = await trackWithLyrics(page, (l) => l.is_synced && l.original_language === 'es' && l.lyrics_json.some((x) => x.e && x.o));
    const line = lyrics.lyrics_json.find((x) => x.e?.trim() && x.o?.trim() && x.e.trim() !== x.o.trim() && x.e.trim() !== '♪')!;
    await page.goto(`/tracks/${track.id}/lyrics`);
    await expect(page.getByRole('button', { name: line.o!.trim(), exact: true }).first()).toBeVisible();
    await page.getByRole('button', { name: 'Translate' }).click();
    await expect(page.getByRole('button', { name: line.e!.trim(), exact: true }).first()).toBeVisible();
    await expect(page.getByRole('button', { name: 'Original' })).toHaveAttribute('aria-pressed', 'true');
    await page.reload();
    await expect(page.getByRole('button', { name: 'Translate' })).toBeVisible();
    await expect(page.getByRole('button', { name: line.o!.trim(), exact: true }).first()).toBeVisible();

    await page.route(/\/api\/music\/velto\/songs\/[^/]+\/lyrics$/, (route) =>
      route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'BOOM', message: 'database exploded' } }) }),
    );
    await page.reload();
    await expect(page.getByText('Couldnt load lyrics')).toBeVisible();
    await expect(page.getByText('database exploded')).toHaveCount(0);
  });
});

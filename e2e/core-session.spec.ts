import { test, expect, DEMO_EMAIL, DEMO_PASSWORD } from './fixtures';
import type { Page } from '@playwright/test';
import { coreBundle } from './support/core-bundle';
import type { VeltoCore } from './support/core-entry';

declare global {
  var VeltoCore: VeltoCore;
}

/**
 * The app's own document from the service with its script held back, and the UI core loaded into
 * it instead. The document must come from the service itself: Chromium refuses calls from a
 * document it did not load over the network to the loopback storage origin.
 */
async function openCore(page: Page, baseURL: string) {
  await page.route(/\/assets\/index-[^/]+\.js$/, (route) => route.fulfill({ contentType: 'text/javascript', body: '' }));
  // Served as a file of the app's own origin: the document's policy runs no inline script.
  const bundle = await coreBundle();
  await page.route(`${baseURL}/e2e-core.js`, (route) => route.fulfill({ contentType: 'text/javascript', body: bundle }));
  await page.goto(`${baseURL}/e2e-core`);
  await page.addScriptTag({ url: `${baseURL}/e2e-core.js` });
}

test('log in through the client, read the session, log out and find the persisted caches emptied', async ({ page, baseURL }) => {
  await openCore(page, baseURL!);
  const outcome = await page.evaluate(
    async ({ email, password }) => {
      const core = globalThis.VeltoCore;
      const session = core.createSessionController();
      await session.refresh();
      const atStart = session.getState().status;

      await session.login({ email, password });
      const signedIn = session.getState();
      const answer = await core.request<{ user: { id: string; email: string }; emailVerified: boolean }>(core.endpoints.session);
      const csrfWhileSignedIn = core.readCsrfToken() !== null;

      await core.useProfileStore.getState().loadMe(true);
      const profileCached = JSON.parse(localStorage.getItem('velto-profile-cache') ?? 'null');
      // Stand in for a playlist list load, which arrives with the playlist screens.
      core.usePlaylistStore.setState({ myPlaylists: [{ id: 'p1', name: 'Night drive', description: null, visibility: null, image_url: null, track_count: null, item_count: null, owner: null }], myPlaylistsLoadedAt: Date.now() });

      await session.logout();
      // Read before the next call: the service hands out a fresh token on any answer that finds none.
      const csrfAfter = core.readCsrfToken();
      const afterStatus = await core.request(core.endpoints.session).then(
        () => 200,
        (error: { status?: number }) => error.status ?? -1,
      );
      return {
        atStart,
        signedIn,
        answer,
        csrfWhileSignedIn,
        profileCached,
        messageUser: signedIn.user ? core.useMessageStore.getState().selfUserId : 'never',
        signedOut: session.getState(),
        csrfAfter,
        afterStatus,
        profileCache: JSON.parse(localStorage.getItem('velto-profile-cache') ?? 'null'),
        playlistCache: JSON.parse(localStorage.getItem('velto-playlist-cache') ?? 'null'),
      };
    },
    { email: DEMO_EMAIL, password: DEMO_PASSWORD },
  );

  expect(outcome.atStart).toBe('signedOut');
  expect(outcome.signedIn).toMatchObject({ status: 'signedIn', user: { email: DEMO_EMAIL } });
  expect(outcome.answer.user.id).toBe(outcome.signedIn.user?.id);
  expect(outcome.csrfWhileSignedIn).toBe(true);
  expect(outcome.profileCached).toMatchObject({ state: { me: { id: outcome.answer.user.id } }, version: 0 });

  expect(outcome.signedOut).toEqual({ status: 'signedOut', user: null, emailVerified: false });
  expect(outcome.csrfAfter).toBeNull();
  expect([401, 404]).toContain(outcome.afterStatus);
  expect(outcome.profileCache).toEqual({ state: { me: null, meLoadedAt: null }, version: 0 });
  expect(outcome.playlistCache).toEqual({
    state: { myPlaylists: [], myPlaylistsLoadedAt: null, myPlaylistsNextCursor: null, myPlaylistsHasMore: false },
    version: 0,
  });
});

test('pictures are shrunk to their longest edge and re-encoded as JPEG in a real canvas', async ({ page, baseURL }) => {
  await openCore(page, baseURL!);
  const sizes = await page.evaluate(async () => {
    const core = globalThis.VeltoCore;
    const picture = async (width: number, height: number) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#c33';
      context.fillRect(0, 0, width, height);
      return canvas.convertToBlob({ type: 'image/png' });
    };
    const cases: Array<[number, number, number?]> = [
      [4000, 3000],
      [3000, 1],
      [500, 300],
      [2400, 1600, 1200],
    ];
    const out = [];
    for (const [width, height, maxEdge] of cases) {
      const jpeg = await core.preparePicture(await picture(width, height), maxEdge ? { maxEdge } : {});
      const decoded = await createImageBitmap(jpeg);
      out.push({ from: `${width}x${height}`, to: `${decoded.width}x${decoded.height}`, type: jpeg.type });
      decoded.close();
    }
    const broken = await core.preparePicture(new Blob(['not a picture'], { type: 'image/png' })).then(
      () => 'decoded',
      (error: Error) => error.name,
    );
    return { out, broken };
  });
  expect(sizes.out).toEqual([
    { from: '4000x3000', to: '1024x768', type: 'image/jpeg' },
    { from: '3000x1', to: '1024x1', type: 'image/jpeg' },
    { from: '500x300', to: '500x300', type: 'image/jpeg' },
    { from: '2400x1600', to: '1200x800', type: 'image/jpeg' },
  ]);
  expect(sizes.broken).toBe('InvalidStateError');
});

test('avatars reach object storage at sign-up and from profile editing', async ({ page, baseURL }) => {
  await openCore(page, baseURL!);
  const suffix = Date.now().toString(36);
  const outcome = await page.evaluate(
    async ({ suffix, email, password }) => {
      const core = globalThis.VeltoCore;
      const photo = async (width: number, height: number, color: string) => {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext('2d')!;
        context.fillStyle = color;
        context.fillRect(0, 0, width, height);
        return canvas.convertToBlob({ type: 'image/png' });
      };
      const avatarOf = async () => (await core.request<{ user: { avatar_url: string | null } }>(core.endpoints.me)).user.avatar_url;
      const sizeOf = async (url: string) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        return `${image.naturalWidth}x${image.naturalHeight}`;
      };

      const newcomer = core.createSessionController();
      await newcomer.signup(
        { email: `pics-${suffix}@velto.test`, password: 'Picture-1234', username: `pics_${suffix}`, profileType: 'user', choseAvatar: true },
        await photo(2000, 1000, '#36c'),
      );
      const signupState = newcomer.getState();
      // The new account is not verified yet, so /me refuses it; the session answer carries the picture.
      const signupAvatar = (signupState.user?.avatarUrl as string | null | undefined) ?? null;
      const signupStored = signupAvatar ? await sizeOf(signupAvatar) : null;
      await newcomer.logout();

      const demo = core.createSessionController();
      await demo.login({ email, password });
      const before = await avatarOf();
      const changed = await core.changeAvatar(await photo(3000, 4000, '#c63'));
      const after = await avatarOf();
      const changedStored = await sizeOf(changed);
      await demo.logout();
      return { signupState, signupAvatar, signupStored, before, changed, after, changedStored };
    },
    { suffix, email: DEMO_EMAIL, password: DEMO_PASSWORD },
  );

  expect(outcome.signupState).toMatchObject({ status: 'signedIn', emailVerified: false });
  expect(outcome.signupAvatar).toBeTruthy();
  expect(outcome.signupStored).toBe('1024x512');
  expect((await page.request.get(outcome.signupAvatar!)).headers()['content-type']).toBe('image/jpeg');
  expect(outcome.changed).not.toBe(outcome.before);
  expect(outcome.after).toBe(outcome.changed);
  expect(outcome.changedStored).toBe('768x1024');
});

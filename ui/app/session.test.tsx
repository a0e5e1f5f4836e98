import { act, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readPlaylistSummary, usePlaylistStore } from '../catalog/index.ts';
import { ApiError } from '../core/api/api-error.ts';
import { deferred, envelope, failure, installFakeFetch, jsonResponse, type Handler } from '../core/api/fake-fetch.ts';
import { createSessionController, SessionProvider, useSession } from '../core/session/session.tsx';
import { useFeedStore } from '../feed/index.ts';
import { useMessageStore } from '../messaging/index.ts';
import { useProfileStore } from '../profiles/index.ts';

const USER = { id: 'u1', email: 'demo@velto.test', avatarUrl: null };

/** Answers the session, login, signup and logout calls; `session` decides the session answer. */
function service(session: () => Response | Promise<Response>, extra: Handler = () => envelope(null)) {
  return installFakeFetch((req) => {
    if (req.url === '/api/session') return session();
    return extra(req);
  });
}

/** Fills every account store with something, and records the order in which they are emptied. */
function fillStoresAndWatchResets() {
  useProfileStore.setState({ me: { id: 'u0', username: 'old' } as never, meLoadedAt: 1 });
  usePlaylistStore.setState({ myPlaylists: [readPlaylistSummary({ id: 'p', name: 'Old' })!], myPlaylistsLoadedAt: 1 });
  useFeedStore.setState({ items: [{ id: 'f' }] as never, activeIndex: 3 });
  useMessageStore.setState({ selfUserId: 'u0', started: true });
  const resets: string[] = [];
  const watch = <S,>(name: string, store: { subscribe: (l: (s: S, p: S) => void) => () => void }, isEmpty: (s: S) => boolean) =>
    store.subscribe((s, p) => {
      if (isEmpty(s) && !isEmpty(p)) resets.push(name);
    });
  const stops = [
    watch('profile', useProfileStore, (s) => s.me === null),
    watch('playlist', usePlaylistStore, (s) => s.myPlaylists.length === 0),
    watch('feed', useFeedStore, (s) => s.items.length === 0),
    watch('message', useMessageStore, (s) => s.selfUserId === null),
  ];
  return { resets, stop: () => stops.forEach((stop) => stop()) };
}

function storedRecord(key: string) {
  return JSON.parse(localStorage.getItem(key) ?? 'null') as unknown;
}

beforeEach(() => {
  for (const store of [useProfileStore, usePlaylistStore, useFeedStore, useMessageStore]) store.getState().reset();
});
afterEach(() => vi.unstubAllGlobals());

describe('session check', () => {
  it.each([
    ['no valid session cookie', () => failure(401, 'UNAUTHENTICATED', 'Sign in')],
    ['a 404', () => jsonResponse(404, null)],
    ['a service error in its envelope', () => failure(500, 'INTERNAL', 'Something broke')],
    ['a success without a user', () => envelope({ user: null })],
  ])('%s ends signed out with the stores emptied in order', async (_name, answer) => {
    service(answer);
    const { resets, stop } = fillStoresAndWatchResets();
    const session = createSessionController();
    expect(session.getState()).toEqual({ status: 'loading', user: null, emailVerified: false });
    await session.refresh();
    stop();
    expect(session.getState()).toEqual({ status: 'signedOut', user: null, emailVerified: false });
    expect(resets).toEqual(['profile', 'playlist', 'feed', 'message']);
    expect(storedRecord('velto-profile-cache')).toEqual({ state: { me: null, meLoadedAt: null }, version: 0 });
    expect(storedRecord('velto-playlist-cache')).toEqual({
      state: { myPlaylists: [], myPlaylistsLoadedAt: null, myPlaylistsNextCursor: null, myPlaylistsHasMore: false },
      version: 0,
    });
  });

  it.each([
    ['a service that is down', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a gateway 502 with an empty body', () => new Response('', { status: 502 })],
    ['a gateway 504 with a page of its own', () => new Response('<h1>Gateway Timeout</h1>', { status: 504 })],
  ])('%s leaves nobody signed out: unreachable, with the stores kept', async (_name, answer) => {
    service(answer);
    const { resets, stop } = fillStoresAndWatchResets();
    const session = createSessionController();
    await session.refresh();
    stop();
    expect(session.getState()).toEqual({ status: 'unreachable', user: null, emailVerified: false });
    expect(resets).toEqual([]);
    expect(useProfileStore.getState().me).not.toBeNull();
  });

  it('an unreachable service during a signed-in run keeps the user signed in', async () => {
    let down = false;
    service(() => (down ? Promise.reject(new TypeError('Failed to fetch')) : envelope({ user: USER, emailVerified: true })));
    const session = createSessionController();
    await session.refresh();
    down = true;
    await session.refresh();
    expect(session.getState()).toEqual({ status: 'signedIn', user: USER, emailVerified: true });
  });

  it('signs in, configures the message store with the user id and then starts it', async () => {
    service(() => envelope({ user: USER, emailVerified: true }));
    const steps: string[] = [];
    const stop = useMessageStore.subscribe((s, p) => {
      if (s.selfUserId !== p.selfUserId) steps.push(`configure ${s.selfUserId}`);
      if (s.started && !p.started) steps.push('start');
    });
    const session = createSessionController();
    await session.refresh();
    stop();
    expect(session.getState()).toEqual({ status: 'signedIn', user: USER, emailVerified: true });
    expect(steps).toEqual(['configure u1', 'start']);
  });

  it('an unverified account starts no chat: no ticket, no inbox, until a check finds it verified', async () => {
    let verified = false;
    const seen = service(() => envelope({ user: USER, emailVerified: verified }), () => failure(403, 'EMAIL_NOT_VERIFIED', 'Verify first'));
    const session = createSessionController();
    await session.refresh();
    await new Promise((r) => setTimeout(r, 20));
    expect(session.getState()).toEqual({ status: 'signedIn', user: USER, emailVerified: false });
    expect(useMessageStore.getState()).toMatchObject({ selfUserId: null, started: false });
    expect(seen.map((req) => req.url)).toEqual(['/api/session']);

    verified = true;
    await session.refresh();
    expect(useMessageStore.getState()).toMatchObject({ selfUserId: 'u1', started: true });
    await waitFor(() => expect(seen.map((req) => req.url)).toContain('/api/inbox'));
    useMessageStore.getState().reset();
  });

  it('drops a session answer that arrives after log-out', async () => {
    const slow = deferred<Response>();
    service(() => slow.promise);
    const session = createSessionController();
    const pending = session.refresh();
    await session.logout();
    slow.resolve(envelope({ user: USER, emailVerified: true }));
    await pending;
    expect(session.getState().status).toBe('signedOut');
    expect(useMessageStore.getState().selfUserId).toBeNull();
  });

  it('of two overlapping checks, the later finisher wins', async () => {
    const first = deferred<Response>();
    const second = deferred<Response>();
    const answers = [first, second];
    service(() => answers.shift()!.promise);
    const session = createSessionController();
    const a = session.refresh();
    const b = session.refresh();
    second.resolve(envelope({ user: USER, emailVerified: true }));
    await b;
    first.resolve(failure(401, 'UNAUTHENTICATED', 'Sign in'));
    await a;
    expect(session.getState().status).toBe('signedOut');
  });
});

describe('the session user', () => {
  it.each([
    ['an object', {}, ''],
    ['a number', 7, '7'],
    ['null', null, ''],
    ['an array', ['a@b.c'], ''],
  ])('an email of %s is kept as %j, so the account menu draws text', async (_kind, email, shown) => {
    service(() => envelope({ user: { ...USER, email, avatarUrl: { big: 'x' } }, emailVerified: true }));
    const session = createSessionController();
    await session.refresh();
    expect(session.getState().user).toMatchObject({ id: 'u1', email: shown, avatarUrl: null });
  });

  it.each([
    ['an object id', { id: {} }],
    ['a numeric id', { id: 5 }],
    ['an array for the user', []],
  ])('%s is nobody', async (_kind, user) => {
    service(() => envelope({ user, emailVerified: true }));
    const session = createSessionController();
    await session.refresh();
    expect(session.getState().status).toBe('signedOut');
  });
});

describe('log-in, sign-up and log-out', () => {
  it('login posts the credentials, then refreshes before it completes', async () => {
    let signedIn = false;
    const seen = service(
      () => (signedIn ? envelope({ user: USER, emailVerified: true }) : failure(401, 'UNAUTHENTICATED', 'Sign in')),
      (req) => {
        if (req.url === '/api/login/email/web') signedIn = true;
        return envelope(null);
      },
    );
    const session = createSessionController();
    await session.login({ email: 'demo@velto.test', password: 'listen-underground' });
    expect(seen[0]).toMatchObject({ method: 'POST', body: { email: 'demo@velto.test', password: 'listen-underground' } });
    expect(session.getState().status).toBe('signedIn');
  });

  it('a refused login reaches the caller and changes nothing', async () => {
    service(
      () => failure(401, 'UNAUTHENTICATED', 'Sign in'),
      () => failure(401, 'INVALID_CREDENTIALS', 'Wrong email or password'),
    );
    const session = createSessionController();
    const error = await session.login({ email: 'a@b.c', password: 'x' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).message).toBe('Wrong email or password');
    expect(session.getState().status).toBe('loading');
  });

  it('signup leaves the email unverified even when the service says verified, and survives a failed avatar upload', async () => {
    const seen = service(
      () => envelope({ user: USER, emailVerified: true }),
      (req) => (req.url === '/api/signup/email/web' ? envelope({ avatarUpload: { uploadUrl: 'http://127.0.0.1:8788/put', maxBytes: 10 } }) : envelope(null)),
    );
    const session = createSessionController();
    // jsdom cannot decode pictures, so the avatar step fails here; sign-up must go on.
    await session.signup({ email: 'new@velto.test', password: 'pw-123456', username: 'newbie', profileType: 'user', choseAvatar: true }, new Blob(['x']));
    expect(seen[0]?.body).toEqual({ email: 'new@velto.test', password: 'pw-123456', username: 'newbie', profileType: 'user', choseAvatar: true });
    expect(session.getState()).toEqual({ status: 'signedIn', user: USER, emailVerified: false });
  });

  it('logout with the service unreachable still signs out and empties the stores', async () => {
    service(() => envelope({ user: USER, emailVerified: true }));
    const session = createSessionController();
    await session.refresh();
    const { resets, stop } = fillStoresAndWatchResets();
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))));
    await expect(session.logout()).resolves.toBeUndefined();
    stop();
    expect(session.getState()).toEqual({ status: 'signedOut', user: null, emailVerified: false });
    expect(resets).toEqual(['profile', 'playlist', 'feed', 'message']);
  });
});

function Probe() {
  const { status, emailVerified, user } = useSession();
  return <p>{`${status} ${emailVerified ? 'verified' : 'unverified'} ${user?.email ?? '-'}`}</p>;
}

describe('SessionProvider', () => {
  it('useSession outside the provider fails with its message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow('useSession needs SessionProvider');
    vi.restoreAllMocks();
  });

  it('asks the service once at start, even in strict mode', async () => {
    const seen = service(() => envelope({ user: USER, emailVerified: true }));
    render(
      <StrictMode>
        <SessionProvider>
          <Probe />
        </SessionProvider>
      </StrictMode>,
    );
    expect(screen.getByText('loading unverified -')).toBeInTheDocument();
    await screen.findByText('signedIn verified demo@velto.test');
    expect(seen.filter((r) => r.url === '/api/session')).toHaveLength(1);
  });

  it('a 403 EMAIL_NOT_VERIFIED answer flips the flag off and keeps the user signed in', async () => {
    service(
      () => envelope({ user: USER, emailVerified: true }),
      (req) => (req.url === '/api/me' ? failure(403, 'EMAIL_NOT_VERIFIED', 'Verify your email') : envelope(null)),
    );
    const { unmount } = render(
      <SessionProvider>
        <Probe />
      </SessionProvider>,
    );
    await screen.findByText('signedIn verified demo@velto.test');
    await act(() => useProfileStore.getState().loadMe(true));
    expect(screen.getByText('signedIn unverified demo@velto.test')).toBeInTheDocument();
    unmount();
  });

  it('markEmailVerified sets the flag', async () => {
    service(() => envelope({ user: USER, emailVerified: false }));
    function Verify() {
      const session = useSession();
      return (
        <button type="button" onClick={session.markEmailVerified}>
          {`${session.status} ${String(session.emailVerified)}`}
        </button>
      );
    }
    render(
      <SessionProvider>
        <Verify />
      </SessionProvider>,
    );
    await waitFor(() => expect(screen.getByRole('button')).toHaveTextContent('signedIn false'));
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveTextContent('signedIn true');
  });
});

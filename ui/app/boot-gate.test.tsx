import { act, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch } from '../core/api/fake-fetch.ts';
import { createSessionController, SessionProvider } from '../core/session/session.tsx';
import { AppRoutes } from './routes.tsx';
import { RETRY_FIRST_MS, RETRY_MAX_MS } from './unreachable-page.tsx';

// Each screen draws its own key: the gate is tested apart from the screens behind it.
vi.mock('./screens.tsx', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./screens.tsx')>();
  const screens = Object.fromEntries(Object.keys(actual.screens).map((key) => [key, () => <h1>{key}</h1>]));
  return { ...actual, screens, useShellRegions: () => ({}) };
});

const USER = { id: 'u1', email: 'demo@velto.test', avatarUrl: null };

let path = '';
function Where() {
  path = useLocation().pathname;
  return null;
}

function startAt(answer: () => Response | Promise<Response>) {
  const seen = installFakeFetch((req) => (req.url === '/api/session' ? answer() : envelope(null)));
  const controller = createSessionController();
  render(
    <SessionProvider controller={controller}>
      <MemoryRouter initialEntries={['/settings']}>
        <Where />
        <AppRoutes />
      </MemoryRouter>
    </SessionProvider>,
  );
  return { controller, seen };
}

afterEach(() => vi.unstubAllGlobals());

describe('boot gate', () => {
  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'unreachable'],
    ['a gateway 502 without the envelope', () => new Response('', { status: 502 }), 'unreachable'],
    ['a refused session (401)', () => failure(401, 'UNAUTHENTICATED', 'Sign in'), '/login'],
    ['a service error in its envelope', () => failure(500, 'INTERNAL', 'Something broke'), '/login'],
    ['a signed-in answer', () => envelope({ user: USER, emailVerified: true }), '/settings'],
  ])('after %s shows %s', async (_name, answer, outcome) => {
    startAt(answer);
    if (outcome === 'unreachable') {
      expect(await screen.findByRole('heading', { name: "Can't reach Velto Music" })).toBeInTheDocument();
      expect(screen.getByRole('button', { name: 'Try again' })).toBeEnabled();
      expect(path).toBe('/settings');
    } else {
      await waitFor(() => expect(path).toBe(outcome));
      expect(screen.queryByRole('heading', { name: "Can't reach Velto Music" })).toBeNull();
    }
  });

  it('asks again by itself, waiting longer each time, and at once on focus or when the network returns', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      let down = true;
      const { seen } = startAt(() => (down ? new Response('', { status: 502 }) : envelope({ user: USER, emailVerified: true })));
      await screen.findByRole('heading', { name: "Can't reach Velto Music" });
      const checks = () => seen.filter((req) => req.url === '/api/session').length;
      const wait = async (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
      expect(checks()).toBe(1);
      await wait(RETRY_FIRST_MS);
      expect(checks()).toBe(2);
      await wait(RETRY_FIRST_MS);
      expect(checks()).toBe(2);
      await wait(RETRY_FIRST_MS);
      expect(checks()).toBe(3);
      await act(async () => void window.dispatchEvent(new Event('focus')));
      expect(checks()).toBe(4);
      down = false;
      await act(async () => void window.dispatchEvent(new Event('online')));
      expect(await screen.findByRole('heading', { name: 'settings' })).toBeInTheDocument();
      expect(path).toBe('/settings');
      await wait(RETRY_MAX_MS * 2);
      expect(checks()).toBe(5);
    } finally {
      vi.useRealTimers();
    }
  });

  it('"Try again" opens the app where it was once the service answers, without signing in', async () => {
    let down = true;
    const { seen } = startAt(() => (down ? new Response('', { status: 502 }) : envelope({ user: USER, emailVerified: true })));
    const retry = await screen.findByRole('button', { name: 'Try again' });
    await act(async () => retry.click());
    expect(screen.getByRole('heading', { name: "Can't reach Velto Music" })).toBeInTheDocument();
    down = false;
    await act(async () => screen.getByRole('button', { name: 'Try again' }).click());
    expect(await screen.findByRole('heading', { name: 'settings' })).toBeInTheDocument();
    expect(path).toBe('/settings');
    expect(seen.map((req) => req.url).filter((url) => /login|signup|logout/.test(url))).toEqual([]);
  });
});

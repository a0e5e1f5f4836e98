import { act, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../core/session/session.tsx';
import { backgroundLocationOf } from '../core/shell/background-location.ts';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { paths, patternOf, type PathKey } from '../core/meta/paths.ts';
import { AppRoutes, signedInRoutes } from './routes.tsx';

// Each screen draws its own key, so the table is tested apart from the screens that fill it.
vi.mock('./screens.tsx', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./screens.tsx')>();
  const screens = Object.fromEntries(Object.keys(actual.screens).map((key) => [key, () => <h1>{key}</h1>]));
  // The shell's areas stay empty: the player is not part of the route table.
  return { ...actual, screens, useShellRegions: () => ({}) };
});

let navigate: NavigateFunction = () => {};
let currentPath = '';
function Probe() {
  navigate = useNavigate();
  const location = useLocation();
  currentPath = location.pathname;
  return null;
}

const signedIn = () => fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true });

function renderAt(path: string, session = signedIn()) {
  const result = render(
    <SessionProvider controller={session.controller}>
      <MemoryRouter initialEntries={[path]}>
        <Probe />
        <AppRoutes />
      </MemoryRouter>
    </SessionProvider>,
  );
  return { ...result, session };
}

const heading = () => screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent);

describe('route table', () => {
  it.each([
    ['/', 'landing', false],
    ['/login', 'login', false],
    ['/signup', 'signup', false],
    ['/forgot-password', 'forgotPassword', false],
    ['/home', 'home', true],
    ['/discover', 'discover', true],
    ['/library', 'library', true],
    ['/library/apple/search', 'appleSearch', true],
    ['/library/apple/browse', 'appleBrowse', true],
    ['/library/playlists/pl_1/add', 'playlistAdd', true],
    ['/library/playlists/pl_1', 'playlist', true],
    ['/inbox', 'messages', true],
    ['/inbox/new', 'messages', true],
    ['/inbox/requests', 'messages', true],
    ['/inbox/c_9', 'messages', true],
    ['/me', 'me', true],
    ['/me/edit', 'meEdit', true],
    ['/me/connections', 'meConnections', true],
    ['/u/nova', 'user', true],
    ['/u/nova/connections', 'userConnections', true],
    ['/albums/apple/123', 'appleAlbum', true],
    ['/albums/velto/r_1', 'veltoRelease', true],
    ['/artists/apple/55', 'appleArtist', true],
    ['/settings', 'settings', true],
    ['/tracks/apple/1440', 'appleTrack', true],
    ['/tracks/apple/comments', 'appleTrack', true],
    ['/tracks/t_1/comments', 'trackComments', true],
    ['/tracks/t_1/lyrics', 'trackLyrics', true],
    ['/tracks/t_1', 'track', true],
    ['/p/p_1', 'post', true],
  ])('%s shows %s', (path, screenKey, inShell) => {
    renderAt(path);
    expect(heading()).toEqual([screenKey]);
    expect(currentPath).toBe(path);
    expect(screen.queryByRole('navigation', { name: 'Main' }) !== null).toBe(inShell);
  });

  const builders = (Object.keys(paths) as PathKey[]).filter((key) => typeof paths[key] === 'function');
  it.each(builders.flatMap((key) => ['a/b', '../settings', 'x?y#z', 'comments', 'ñ 100%'].map((id) => [key, id] as const)))(
    'the %s path built for %j opens its own screen',
    (key, id) => {
      const path = (paths[key] as (id: string) => string)(id);
      const entry = signedInRoutes.find((route) => route.path === patternOf(key));
      renderAt(path);
      expect(heading()).toEqual([entry?.screen]);
    },
  );

  it.each(['/nope', '/home/extra', '/u', '/library/playlists', '/inbox/a/b'])('unknown path %s goes to "/"', (path) => {
    renderAt(path);
    expect(currentPath).toBe('/');
    expect(heading()).toEqual(['landing']);
  });
});

describe('boot gate', () => {
  it('shows "Loading…" until the session answers', () => {
    const { session } = renderAt('/home', fakeSession({ status: 'loading' }));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    act(() => session.set({ status: 'signedIn', user: DEMO_USER, emailVerified: true }));
    expect(heading()).toEqual(['home']);
  });

  it('sends a signed-out user to "/login"', () => {
    renderAt('/home', fakeSession({ status: 'signedOut' }));
    expect(currentPath).toBe('/login');
    expect(heading()).toEqual(['login']);
  });

  it('shows the verification page to an unverified user on "/settings"', () => {
    renderAt('/settings', fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: false }));
    expect(currentPath).toBe('/settings');
    expect(heading()).toEqual(['emailVerification']);
    expect(screen.queryByRole('navigation', { name: 'Main' })).toBeNull();
  });

  it('removes the shell when the session signs out', () => {
    const { session } = renderAt('/discover');
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    act(() => session.set({ status: 'signedOut', user: null }));
    expect(currentPath).toBe('/login');
    expect(screen.queryByRole('navigation', { name: 'Main' })).toBeNull();
  });
});

describe('background location', () => {
  it('keeps the profile underneath a post opened from it', () => {
    renderAt('/u/nova');
    const shellBefore = screen.getByRole('navigation', { name: 'Main' });
    act(() => navigate('/p/p_7', { state: { backgroundLocation: { pathname: '/u/nova', search: '', hash: '' } } }));
    expect(currentPath).toBe('/p/p_7');
    expect(heading()).toEqual(['user', 'postModal']);
    // The shell underneath was kept, not built again.
    expect(screen.getByRole('navigation', { name: 'Main' })).toBe(shellBefore);
  });

  it.each([
    [null, null],
    [{ backgroundLocation: 'nope' }, null],
    [{ backgroundLocation: { pathname: 'relative' } }, null],
    [{ backgroundLocation: { pathname: '/u/x', search: '?a=1' } }, '/u/x?a=1'],
  ])('reads %j as %s', (state, expected) => {
    const found = backgroundLocationOf({ pathname: '/p/1', search: '', hash: '', state, key: 'k' });
    expect(found ? found.pathname + found.search : null).toBe(expected);
  });
});

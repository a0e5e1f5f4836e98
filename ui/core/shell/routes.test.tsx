import { act, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from 'react-router';
import { describe, expect, it } from 'vitest';
import { SessionProvider } from '../session/session.tsx';
import { AppRoutes, backgroundLocationOf } from './routes.tsx';
import { DEMO_USER, fakeSession } from './test-session.ts';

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
    ['/', 'Velto Music', false],
    ['/login', 'Log in', false],
    ['/signup', 'Sign up', false],
    ['/forgot-password', 'Reset password', false],
    ['/home', 'Home', true],
    ['/discover', 'Discover', true],
    ['/library', 'Library', true],
    ['/library/apple/search', 'Search Apple Music', true],
    ['/library/apple/browse', 'Trending on Apple Music', true],
    ['/library/playlists/pl_1/add', 'Add tracks', true],
    ['/library/playlists/pl_1', 'Playlist', true],
    ['/inbox', 'Messages', true],
    ['/inbox/new', 'Messages', true],
    ['/inbox/requests', 'Messages', true],
    ['/inbox/c_9', 'Messages', true],
    ['/me', 'Profile', true],
    ['/me/edit', 'Edit profile', true],
    ['/me/connections', 'Connections', true],
    ['/u/nova', 'Profile', true],
    ['/u/nova/connections', 'Connections', true],
    ['/albums/apple/123', 'Album', true],
    ['/albums/velto/r_1', 'Release', true],
    ['/artists/apple/55', 'Artist', true],
    ['/settings', 'Settings', true],
    ['/tracks/apple/1440', 'Track', true],
    ['/tracks/apple/comments', 'Track', true],
    ['/tracks/t_1/comments', 'Comments', true],
    ['/tracks/t_1/lyrics', 'Lyrics', true],
    ['/tracks/t_1', 'Track', true],
    ['/p/p_1', 'Post', true],
  ])('%s shows %s', (path, title, inShell) => {
    renderAt(path);
    expect(heading()).toEqual([title]);
    expect(currentPath).toBe(path);
    expect(screen.queryByRole('navigation', { name: 'Main' }) !== null).toBe(inShell);
  });

  it.each(['/nope', '/home/extra', '/u', '/library/playlists', '/inbox/a/b'])('unknown path %s goes to "/"', (path) => {
    renderAt(path);
    expect(currentPath).toBe('/');
    expect(heading()).toEqual(['Velto Music']);
  });
});

describe('boot gate', () => {
  it('shows "Loading…" until the session answers', () => {
    const { session } = renderAt('/home', fakeSession({ status: 'loading' }));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    act(() => session.set({ status: 'signedIn', user: DEMO_USER, emailVerified: true }));
    expect(heading()).toEqual(['Home']);
  });

  it('sends a signed-out user to "/login"', () => {
    renderAt('/home', fakeSession({ status: 'signedOut' }));
    expect(currentPath).toBe('/login');
    expect(heading()).toEqual(['Log in']);
  });

  it('shows the verification page to an unverified user on "/settings"', () => {
    renderAt('/settings', fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: false }));
    expect(currentPath).toBe('/settings');
    expect(heading()).toEqual(['Verify your email']);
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
    expect(heading()).toEqual(['Profile', 'Post']);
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

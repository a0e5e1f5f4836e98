import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch } from '../core/api/fake-fetch.ts';
import { ConnectionsPage } from './connections-page.tsx';
import { FollowRequestsPanel } from './follow-requests-panel.tsx';
import { listOfTab, readConnections, readFollowRequests } from './social-lists.ts';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const ANA = { id: 'a1', username: 'ana', display_name: ' Ana ', avatar_url: null };
const BEN = { id: 'b1', username: 'ben', display_name: null, avatar_url: 'javascript:alert(1)' };

describe('reading the lists', () => {
  it.each([
    ['following', 'following'],
    ['followers', 'followers'],
    ['anything', 'followers'],
    [null, 'followers'],
    ['FOLLOWING', 'followers'],
  ])('tab %s selects the %s', (tab, list) => {
    expect(listOfTab(tab)).toBe(list);
  });

  it.each([
    ['followRequests with followerId', { followRequests: [{ followerId: 'f1', user: ANA }] }, ['f1']],
    ['follow_requests with follower_id', { follow_requests: [{ follower_id: 'f2', user: ANA }] }, ['f2']],
    ['no followerId: the user id', { followRequests: [{ user: BEN }] }, ['b1']],
    ['no key at all: dropped', { followRequests: [{ user: { username: 'x' } }, 'junk', null] }, []],
    ['not a list', { followRequests: { f1: ANA } }, []],
    ['no object', null, []],
  ])('requests: %s', (_name, answer, keys) => {
    expect(readFollowRequests(answer).map((r) => r.key)).toEqual(keys);
  });

  it('a connections answer that is not a list gives none', () => {
    expect(readConnections({ followers: 'nope' }, 'followers')).toEqual([]);
    expect(readConnections({ following: [ANA] }, 'followers')).toEqual([]);
    expect(readConnections({ following: [ANA] }, 'following')).toHaveLength(1);
  });
});

function Where() {
  const location = useLocation();
  return <output aria-label="where">{location.pathname + location.search}</output>;
}

function renderAt(path: string, extra: string[] = []) {
  return render(
    <MemoryRouter initialEntries={[...extra, path]} initialIndex={extra.length}>
      <Routes>
        <Route path="/me/connections" element={<ConnectionsPage />} />
        <Route path="/u/:username/connections" element={<ConnectionsPage />} />
        <Route path="*" element={<p>elsewhere</p>} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

describe('connections page', () => {
  it('lists the user\'s followers under "@username", unlinked without a username, and switches lists in place', async () => {
    const seen = installFakeFetch((r) =>
      r.url.endsWith('/followers') ? envelope({ followers: [ANA, BEN, { id: 'z', display_name: 'Nameless' }] }) : envelope({ following: [] }),
    );
    renderAt('/u/ana/connections?tab=other');
    expect(screen.getByRole('heading', { name: 'Followers' })).toBeInTheDocument();
    expect(screen.getByText('@ana')).toBeInTheDocument();
    expect(await screen.findByRole('link', { name: /^Ana\s*@ana$/ })).toHaveAttribute('href', '/u/ana');
    expect(screen.getByRole('link', { name: /^ben\s*@ben$/ })).toHaveAttribute('href', '/u/ben');
    expect(screen.getByText('Nameless').closest('a')).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: 'Following' }));
    expect(await screen.findByText('Nobody here yet.')).toBeInTheDocument();
    expect(screen.getByLabelText('where')).toHaveTextContent('/u/ana/connections?tab=following');
    expect(seen.map((r) => r.url)).toEqual(['/api/users/ana/followers', '/api/users/ana/following']);
  });

  it('drops an answer for the former list', async () => {
    const followers = deferred<Response>();
    installFakeFetch((r) => (r.url.endsWith('/followers') ? followers.promise : envelope({ following: [ANA] })));
    renderAt('/me/connections');
    expect(screen.getByText('You')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Following' }));
    expect(await screen.findByRole('link', { name: /Ana/ })).toBeInTheDocument();
    await act(async () => followers.resolve(envelope({ followers: [BEN] })));
    expect(screen.queryByText('@ben')).toBeNull();
    expect(screen.getByRole('link', { name: /Ana/ })).toBeInTheDocument();
  });

  it.each([
    ['a hostile username stays one segment and fails as a list', '/u/..%2Fme%2Fdelete/connections', failure(404, 'USER_NOT_FOUND', 'User not found'), 'User not found', '/api/users/..%2Fme%2Fdelete/followers'],
    ['a dropped connection', '/me/connections', null, 'Couldnt load list', '/api/me/followers'],
  ])('%s', async (_name, path, answer, text, url) => {
    const seen = installFakeFetch(() => (answer ? answer : Promise.reject(new TypeError('Failed to fetch'))));
    renderAt(path);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(seen.map((r) => r.url)).toEqual([url]);
  });

  it('"Back" on the first entry opens the profile instead of leaving the app', () => {
    installFakeFetch(() => envelope({ followers: [] }));
    window.history.replaceState({ idx: 0 }, '');
    renderAt('/u/ana/connections');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByLabelText('where')).toHaveTextContent('/u/ana');
    expect(screen.getByText('elsewhere')).toBeInTheDocument();
  });
});

describe('follow requests panel', () => {
  it('accepts one row while another row fails, keeping the failed row and its error above the list', async () => {
    const reject = deferred<Response>();
    const seen = installFakeFetch((r) => {
      if (r.url.endsWith('/follow_requests')) return envelope({ followRequests: [{ followerId: 'a1', user: ANA }, { followerId: 'b1', user: BEN }] });
      if (r.url.includes('/b1/')) return reject.promise;
      return envelope({});
    });
    render(
      <MemoryRouter>
        <FollowRequestsPanel />
      </MemoryRouter>,
    );
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    const rows = await screen.findAllByRole('listitem');
    const benButtons = within(rows[1]!).getAllByRole('button');
    fireEvent.click(within(rows[1]!).getByRole('button', { name: 'Reject' }));
    fireEvent.click(within(rows[1]!).getByRole('button', { name: 'Reject' }));
    benButtons.forEach((button) => expect(button).toBeDisabled());
    expect(within(rows[0]!).getByRole('button', { name: 'Accept' })).toBeEnabled();
    fireEvent.click(within(rows[0]!).getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(screen.queryByText('@ana')).toBeNull());
    await act(async () => reject.resolve(failure(500, 'INTERNAL', 'Try later')));
    expect(screen.getByRole('alert')).toHaveTextContent('Try later');
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.getByText('@ben')).toBeInTheDocument();
    benButtons.forEach((button) => expect(button).toBeEnabled());
    expect(seen.filter((r) => r.method === 'POST').map((r) => r.url)).toEqual(['/api/me/follows/b1/reject', '/api/me/follows/a1/accept']);
  });

  it.each([
    ['no requests', () => envelope({ followRequests: [] }), 'No pending requests.'],
    ['a failed load', () => Promise.reject(new TypeError('Failed to fetch')), 'Couldnt load requests'],
  ])('%s', async (_name, answer, text) => {
    installFakeFetch(answer);
    render(
      <MemoryRouter>
        <FollowRequestsPanel />
      </MemoryRouter>,
    );
    expect(await screen.findByText(text)).toBeInTheDocument();
  });
});

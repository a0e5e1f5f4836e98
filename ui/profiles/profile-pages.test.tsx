import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, jsonResponse, type SeenRequest } from '../core/api/fake-fetch.ts';
import { SessionProvider, type SessionState } from '../core/session/session.tsx';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { MePage } from './me-page.tsx';
import { useProfileStore } from './profile-store.ts';
import { profileFixture } from './test-profile.ts';
import { UserScreen } from './user-page.tsx';

const pathOf = (request: SeenRequest) => new URL(request.url, 'http://x').pathname;

let goTo: (path: string) => void = () => {};
function Where() {
  const location = useLocation();
  goTo = useNavigate();
  return <div data-testid="where">{location.pathname + location.search}</div>;
}

function wrap(path: string, session: Partial<SessionState> = { status: 'signedIn', user: DEMO_USER, emailVerified: true }) {
  const { controller } = fakeSession(session);
  return render(
    <SessionProvider controller={controller}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/me" element={<MePage />} />
          <Route path="/u/:username" element={<UserScreen />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </MemoryRouter>
    </SessionProvider>,
  );
}

const user = (username: string, fields: Record<string, unknown> = {}) => ({ id: `id_${username}`, username, display_name: null, ...fields });
const profileAnswer = (username: string, viewer: Record<string, boolean> = {}, fields: Record<string, unknown> = {}) =>
  envelope({ user: user(username, fields), viewer });
const emptySection = () => envelope({ posts: [] }, { pagination: { nextCursor: null, hasMore: false } });

beforeEach(() => {
  useProfileStore.getState().reset();
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('user page', () => {
  it('sends one follow for two clicks and takes the label from the reload', async () => {
    let following = false;
    const seen = installFakeFetch((request) => {
      const path = pathOf(request);
      if (path === '/api/users/nia/follow') {
        following = true;
        return envelope({});
      }
      if (path === '/api/users/nia') return profileAnswer('nia', { outgoingFollowRequest: following }, { is_private: true });
      return emptySection();
    });
    wrap('/u/nia');
    const button = await screen.findByRole('button', { name: 'Follow' });
    expect(screen.getByText('This account is private')).toBeInTheDocument();
    expect(screen.queryByRole('tablist')).toBeNull();
    fireEvent.click(button);
    fireEvent.click(button);
    // The reload's answer draws the label; focus follows once the action has released the buttons.
    const requested = await screen.findByRole('button', { name: 'Requested' });
    await waitFor(() => expect(requested).toHaveFocus());
    expect(seen.filter((request) => pathOf(request) === '/api/users/nia/follow')).toHaveLength(1);
    expect(seen.filter((request) => pathOf(request) === '/api/users/nia')).toHaveLength(2);
  });

  it('shows a follow failure under the identity block and reloads nothing', async () => {
    const seen = installFakeFetch((request) =>
      pathOf(request) === '/api/users/nia/follow' ? failure(429, 'SLOW', 'Slow down') : pathOf(request) === '/api/users/nia' ? profileAnswer('nia') : emptySection(),
    );
    wrap('/u/nia');
    fireEvent.click(await screen.findByRole('button', { name: 'Follow' }));
    expect(await screen.findByText('Slow down')).toHaveAttribute('role', 'alert');
    expect(screen.getByRole('button', { name: 'Follow' })).toBeEnabled();
    expect(seen.filter((request) => pathOf(request) === '/api/users/nia')).toHaveLength(1);
  });

  it('treats an unblock answer with success false as a failure', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const seen = installFakeFetch((request) => {
      const path = pathOf(request);
      if (path === '/api/users/nia/unblock') return jsonResponse(200, { success: false, error: { code: 'NOPE', message: 'Unblock is not allowed' } });
      return profileAnswer('nia', { isBlocked: true });
    });
    wrap('/u/nia');
    fireEvent.click(await screen.findByRole('button', { name: 'More options' }));
    expect(screen.queryByRole('button', { name: 'Follow' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Message' })).toBeNull();
    expect(screen.queryByText('This account is private')).toBeNull();
    expect(screen.queryByRole('tablist')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Unblock' }));
    expect(window.confirm).toHaveBeenCalledWith('Unblock @nia?');
    expect(await screen.findAllByText('Unblock is not allowed')).toHaveLength(2);
    expect(screen.getByRole('dialog', { name: 'Profile options' })).toBeInTheDocument();
    expect(seen.filter((request) => pathOf(request) === '/api/users/nia')).toHaveLength(1);
  });

  it('sends nothing when the block question is declined and keeps the sheet open', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    const seen = installFakeFetch((request) => (pathOf(request) === '/api/users/nia' ? profileAnswer('nia') : emptySection()));
    wrap('/u/nia');
    fireEvent.click(await screen.findByRole('button', { name: 'More options' }));
    fireEvent.click(screen.getByRole('button', { name: 'Block' }));
    expect(window.confirm).toHaveBeenCalledWith('Block @nia? They wont be able to see your profile or message you.');
    expect(screen.getByRole('dialog', { name: 'Profile options' })).toBeInTheDocument();
    expect(seen.some((request) => request.method === 'POST')).toBe(false);
  });

  it('never shows a late answer for an earlier username under another', async () => {
    const first = deferred<Response>();
    installFakeFetch((request) => {
      const path = pathOf(request);
      if (path === '/api/users/sam') return first.promise;
      if (path === '/api/users/uma') return profileAnswer('uma', {}, { display_name: 'Uma' });
      return emptySection();
    });
    wrap('/u/sam');
    expect(screen.getByText('Loading profile…')).toBeInTheDocument();
    act(() => goTo('/u/uma'));
    expect(await screen.findByRole('heading', { name: 'Uma' })).toBeInTheDocument();
    await act(async () => first.resolve(profileAnswer('sam', {}, { display_name: 'Sam' })));
    expect(screen.queryByRole('heading', { name: 'Sam' })).toBeNull();
    expect(screen.getByRole('heading', { name: 'Uma' })).toBeInTheDocument();
  });

  it('a follow answered after leaving for another user does not keep that user on "Loading profile…"', async () => {
    const followed = deferred<Response>();
    const secondProfile = deferred<Response>();
    installFakeFetch((request) => {
      const path = pathOf(request);
      if (path === '/api/users/ana/follow') return followed.promise;
      if (path === '/api/users/ana') return profileAnswer('ana', {}, { display_name: 'Ana' });
      if (path === '/api/users/ben') return secondProfile.promise;
      return emptySection();
    });
    wrap('/u/ana');
    fireEvent.click(await screen.findByRole('button', { name: 'Follow' }));
    act(() => goTo('/u/ben'));
    expect(screen.getByText('Loading profile…')).toBeInTheDocument();
    await act(async () => followed.resolve(envelope({})));
    await act(async () => secondProfile.resolve(profileAnswer('ben', {}, { display_name: 'Ben' })));
    expect(await screen.findByRole('heading', { name: 'Ben' })).toBeInTheDocument();
    expect(screen.queryByText('Loading profile…')).toBeNull();
  });

  it.each([
    ['a hostile username', '/u/..%2F..%2Fme%2Fdelete%3F', () => failure(404, 'NOT_FOUND', 'User not found'), 'User not found', '/api/users/..%2F..%2Fme%2Fdelete%3F'],
    ['an answer without user.id', '/u/nia', () => envelope({ user: { username: 'nia' } }), 'Couldnt load profile', '/api/users/nia'],
    ['a dot-dot username', '/u/..', () => envelope({}), 'Couldnt load profile', null],
  ])('%s ends in "Profile unavailable"', async (_name, path, answer, text, called) => {
    const seen = installFakeFetch(answer);
    wrap(path);
    expect(await screen.findByRole('heading', { name: 'Profile unavailable' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(seen.map((request) => new URL(request.url, 'http://x').pathname)).toEqual(called ? [called] : []);
  });

  it.each([
    ['the store holds that username', user('demo'), 'id_other'],
    ['the loaded id is the session id', null, DEMO_USER.id],
  ])('replaces the entry with /me when %s', async (_name, me, loadedId) => {
    if (me) useProfileStore.setState({ me: profileFixture(me), meLoadedAt: Date.now() });
    installFakeFetch((request) => (pathOf(request) === '/api/users/demo' ? envelope({ user: { ...user('demo'), id: loadedId } }) : emptySection()));
    wrap('/u/demo');
    expect(screen.queryByRole('button', { name: 'Follow' })).toBeNull();
    await act(async () => {});
    expect(screen.getByTestId('where')).toHaveTextContent(/^\/me$/);
  });

  it('builds every link of a loaded profile with its username encoded as one segment', async () => {
    installFakeFetch((request) =>
      pathOf(request) === '/api/users/we%3Fird%2Fname'
        ? profileAnswer('we?ird/name', {}, { followers_count: 'many', profile_song: { id: 's/1', name: 'Song', source_id: null } })
        : envelope({ posts: [{ id: 'p?1#x', content: { caption: 'odd id' } }] }),
    );
    wrap('/u/we%3Fird%2Fname');
    expect(await screen.findByRole('link', { name: '0 followers' })).toHaveAttribute('href', '/u/we%3Fird%2Fname/connections?tab=followers');
    expect(screen.getByRole('link', { name: /Song/ })).toHaveAttribute('href', '/tracks/s%2F1');
    expect(await screen.findByRole('link', { name: 'odd id' })).toHaveAttribute('href', '/p/p%3F1%23x');
  });

  it('opens the conversation that messaging ensures, or shows the fallback', async () => {
    let answer = () => envelope({ conversationId: 'c/1' });
    installFakeFetch((request) =>
      pathOf(request) === '/api/messages/dm/ensure' ? answer() : pathOf(request) === '/api/users/nia' ? profileAnswer('nia') : emptySection(),
    );
    wrap('/u/nia');
    fireEvent.click(await screen.findByRole('button', { name: 'Message' }));
    expect(await screen.findByText('/inbox/c%2F1')).toHaveAttribute('data-testid', 'where');
    act(() => goTo('/u/nia'));
    answer = () => envelope({});
    fireEvent.click(await screen.findByRole('button', { name: 'Message' }));
    expect(await screen.findByText('Messaging requires being friends first')).toHaveAttribute('role', 'alert');
  });

  it('sends a report once with its body and shows "Report submitted"', async () => {
    const seen = installFakeFetch((request) => (pathOf(request) === '/api/users/nia' ? profileAnswer('nia') : pathOf(request) === '/api/reports/create' ? envelope({}) : emptySection()));
    wrap('/u/nia');
    fireEvent.click(await screen.findByRole('button', { name: 'More options' }));
    fireEvent.click(screen.getByRole('button', { name: 'Report' }));
    const reason = screen.getByRole('textbox', { name: 'Why are you reporting this account?' });
    fireEvent.change(reason, { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'Submit report' })).toBeDisabled();
    fireEvent.change(reason, { target: { value: '  fake account  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    fireEvent.click(screen.getByRole('button', { name: 'Submit report' }));
    expect(await screen.findByText('Report submitted')).toHaveAttribute('role', 'status');
    expect(screen.queryByRole('dialog')).toBeNull();
    const reports = seen.filter((request) => pathOf(request) === '/api/reports/create');
    expect(reports).toHaveLength(1);
    expect(reports[0]!.body).toEqual({ targetType: 'user', targetId: 'id_nia', reportedUserId: 'id_nia', reason: 'fake account', content: { username: 'nia' } });
  });
});

describe('own page', () => {
  it('shows "Almost there" with the unverified address when the first load fails', async () => {
    installFakeFetch(() => failure(403, 'EMAIL_NOT_VERIFIED', 'Verify first'));
    wrap('/me', { status: 'signedIn', user: { ...DEMO_USER, email: 'ana@velto.test' }, emailVerified: false });
    expect(screen.getByText('Loading profile…')).toBeInTheDocument();
    expect(await screen.findByRole('heading', { name: 'Almost there' })).toBeInTheDocument();
    expect(screen.getByText('Signed in as ana@velto.test. Email verification still required for full access.')).toBeInTheDocument();
  });

  it('draws the held record with its badges in index order and the bio as text', async () => {
    const seen = installFakeFetch(() => emptySection());
    useProfileStore.setState({
      me: profileFixture({
        ...user('demo'),
        display_name: 'Demo Listener',
        bio: 'line one\n<b>line two</b>',
        followers_count: 13,
        following_count: undefined,
        badges: [
          { index: 1, badge: { id: 'b', text: 'Early Listener', color_hex: 'red' } },
          { index: 0, badge: { id: 'a', text: 'Top Curator', color_hex: '#F59E0B' } },
        ],
      }),
      meLoadedAt: Date.now(),
    });
    wrap('/me');
    expect(screen.getByRole('heading', { name: 'Demo Listener' })).toBeInTheDocument();
    expect(screen.getByText(/line one/).textContent).toBe('line one\n<b>line two</b>');
    expect(screen.getByRole('link', { name: '13 followers' })).toHaveAttribute('href', '/me/connections?tab=followers');
    expect(screen.getByRole('link', { name: '0 following' })).toHaveAttribute('href', '/me/connections?tab=following');
    const badges = screen.getAllByRole('listitem').filter((item) => item.closest('[aria-label="Badges"]'));
    expect(badges.map((badge) => badge.textContent)).toEqual(['Top Curator', 'Early Listener']);
    expect(badges[0]).toHaveStyle({ color: '#F59E0B' });
    expect(screen.getByRole('link', { name: /Add a track that represents your sound\./ })).toHaveAttribute('href', '/me/edit?song=1');
    await act(async () => {});
    expect(seen.map(pathOf)).toEqual(['/api/me/posts']);
  });
});

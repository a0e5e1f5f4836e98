// The playlist screens as a person meets them: the playlist page, the create and edit form, the add-tracks page and the library tabs.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../core/session/session.tsx';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { PlayerProvider } from '../player/index.ts';
import { makeEngine, type EngineHarness } from '../player/test-support.ts';
import { AddTracksScreen } from './add-tracks-page.tsx';
import { LibraryPage } from './library-page.tsx';
import { PlaylistForm } from './playlist-form.tsx';
import { PlaylistScreen } from './playlist-page.tsx';
import { usePlaylistStore } from './playlist-store.ts';
import { fail, fakeService, ok, type Answer, type ServiceCall } from './test-service.ts';

vi.mock('../core/uploads/index.ts', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../core/uploads/index.ts')>()),
  prepareAndUpload: vi.fn(async () => {
    throw new Error('Cover image is too large');
  }),
}));

let h: EngineHarness;

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function open(path: string, element?: React.ReactNode) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider controller={fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true }).controller}>
        <PlayerProvider engine={h.engine}>
          <Routes>
            <Route path="/library/playlists/:playlistId/add" element={<AddTracksScreen />} />
            <Route path="/library/playlists/:playlistId" element={<PlaylistScreen />} />
            <Route path="/library" element={<LibraryPage />} />
            <Route path="/form" element={element} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </PlayerProvider>
      </SessionProvider>
    </MemoryRouter>,
  );
}

const track = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  name: `Song ${id}`,
  music_url: `http://stream.test/${id}.mp3`,
  duration_ms: 61_000,
  owner: { id: 'u_artist', username: 'artist', display_name: 'The Artist' },
  ...fields,
});

const playlist = (fields: Record<string, unknown> = {}) => ({
  id: 'p1',
  name: 'Night drive',
  visibility: 'private',
  owner_id: DEMO_USER.id,
  owner: { username: 'demo', display_name: 'Demo' },
  track_count: 3,
  items: [
    { id: 'i1', track: track('a') },
    { id: 'i2', track: track('b') },
    { id: 'i3', track: null },
  ],
  pagination: { hasMore: false, nextCursor: null },
  ...fields,
});

/** A request that gets no answer at all (the service is unreachable). */
const unanswered = (): Answer => {
  throw new TypeError('Failed to fetch');
};

const calls = (svc: { calls: ServiceCall[] }, method: string, path: string) => svc.calls.filter((c) => c.method === method && c.path === path);

beforeEach(() => {
  localStorage.clear();
  usePlaylistStore.getState().reset();
  h = makeEngine();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('playlist page', () => {
  it('shows the title block, the rows and the count', async () => {
    fakeService({ 'GET /playlists/p1': ok({ playlist: playlist() }) });
    open('/library/playlists/p1');
    expect(await screen.findByRole('heading', { name: 'Night drive', level: 1 })).toBeInTheDocument();
    expect(screen.getByText('3 tracks')).toBeInTheDocument();
    const rows = within(screen.getByRole('region', { name: 'Tracks' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([expect.stringContaining('Song a'), expect.stringContaining('Song b'), expect.stringContaining('Unavailable track')]);
    expect(rows[0]).toHaveTextContent('1:01');
    expect(document.title).toBe('Night drive · Velto Music');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['one track counted', { track_count: 1, items: [{ id: 'i1', track: track('a') }] }, '1 track'],
    ['no count: the items held', { track_count: undefined, items: [{ id: 'i1', track: track('a') }, { id: 'i2', track: track('b') }] }, '2 tracks'],
  ])('count text: %s', async (_name, fields, text) => {
    fakeService({ 'GET /playlists/p1': ok({ playlist: playlist(fields) }) });
    open('/library/playlists/p1');
    expect(await screen.findByText(text, { exact: true })).toBeInTheDocument();
    expect(screen.queryByText(/undefined/)).toBeNull();
  });

  it.each<[string, string, string[], boolean]>([
    ['the owner', DEMO_USER.id, ['Share', 'Edit Playlist', 'Add Tracks', 'Delete Playlist'], true],
    ['someone else', 'u_other', ['Share'], false],
  ])('%s sees their menu and, on an empty playlist, the add link only when owning it', async (_who, ownerId, entries, addLink) => {
    fakeService({ 'GET /playlists/p1': ok({ playlist: playlist({ owner_id: ownerId, items: [], track_count: 0 }) }) });
    open('/library/playlists/p1');
    expect(await screen.findByText('This playlist is empty.')).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Add tracks' }) !== null).toBe(addLink);
    fireEvent.click(screen.getByRole('button', { name: 'Playlist options' }));
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((item) => item.textContent)).toEqual(entries);
  });

  it('plays from the clicked row, and a repeated track from its first occurrence', async () => {
    const items = [
      { id: 'i1', track: track('a') },
      { id: 'i2', track: track('b') },
      { id: 'i3', track: track('a') },
    ];
    fakeService({ 'GET /playlists/p1': ok({ playlist: playlist({ items }) }) });
    open('/library/playlists/p1');
    const rows = within(await screen.findByRole('region', { name: 'Tracks' })).getAllByRole('listitem');
    fireEvent.click(rows[1]!);
    expect(h.engine.state.getState().currentTrack?.id).toBe('b');
    expect(h.engine.state.getState().queue.map((item) => item.id)).toEqual(['a']);
    fireEvent.keyDown(within(rows[2]!).getAllByRole('button')[0]!, { key: 'Enter' });
    expect(h.engine.state.getState().currentTrack?.id).toBe('a');
    expect(h.engine.state.getState().queue.map((item) => item.id)).toEqual(['b', 'a']);
  });

  it.each<[string, () => Answer, number, string, string | null]>([
    ['succeeds: the row goes and the count drops', ok({}), 1, '1 track', null],
    ['fails: the row stays with the service message', fail(500, 'Playlist is locked'), 2, '2 tracks', 'Playlist is locked'],
    ['gets no answer: the row stays with the fixed text', unanswered, 2, '2 tracks', 'Couldnt remove track'],
  ])('removing a track %s', async (_name, answer, left, count, message) => {
    const svc = fakeService({
      'GET /playlists/p1': ok({ playlist: playlist({ track_count: 2, items: [{ id: 'i1', track: track('a') }, { id: 'i2', track: track('b') }] }) }),
      'POST /playlists/p1/items/i1/delete': answer,
    });
    open('/library/playlists/p1');
    const region = await screen.findByRole('region', { name: 'Tracks' });
    fireEvent.click(within(region).getAllByRole('button', { name: 'Track options' })[0]!);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Remove from Playlist' }));
    await waitFor(() => expect(calls(svc, 'POST', '/playlists/p1/items/i1/delete')).toHaveLength(1));
    if (message) expect(await screen.findByRole('alert')).toHaveTextContent(message);
    await waitFor(() => expect(within(region).getAllByRole('listitem')).toHaveLength(left));
    expect(screen.getByText(count, { exact: true })).toBeInTheDocument();
  });

  it('a delete without an answer shows "Couldnt delete playlist", not the browser\'s words', async () => {
    fakeService({ 'GET /playlists/p1': ok({ playlist: playlist() }), 'POST /playlists/p1/delete': unanswered });
    open('/library/playlists/p1');
    fireEvent.click(await screen.findByRole('button', { name: 'Playlist options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete Playlist' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete Playlist' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Couldnt delete playlist');
  });

  it('deletes through its dialog and replaces the page with the library', async () => {
    const svc = fakeService({ 'GET /playlists/p1': ok({ playlist: playlist() }), 'POST /playlists/p1/delete': ok({}) });
    open('/library/playlists/p1');
    fireEvent.click(await screen.findByRole('button', { name: 'Playlist options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete Playlist' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Delete this playlist?' });
    expect(within(dialog).getByText("This can't be undone.")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete Playlist' }));
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent(/^\/library$/));
    expect(calls(svc, 'POST', '/playlists/p1/delete')).toHaveLength(1);
  });

  it('keeps an id that is not one path segment inside its own endpoint', async () => {
    const svc = fakeService({});
    open('/library/playlists/..%2Fme%2Fdelete%3F');
    expect(await screen.findByRole('alert')).toHaveTextContent('Not found');
    expect(svc.calls.map((c) => `${c.method} ${c.path}`)).toEqual(['GET /playlists/..%2Fme%2Fdelete%3F']);
  });

  it('offers "Try again" after a failed load, which loads again', async () => {
    let answers = 0;
    fakeService({ 'GET /playlists/p1': () => (++answers === 1 ? fail(500, 'Service down')() : ok({ playlist: playlist() })()) });
    open('/library/playlists/p1');
    expect(await screen.findByRole('alert')).toHaveTextContent('Service down');
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByRole('heading', { name: 'Night drive', level: 1 })).toBeInTheDocument();
  });
});

describe('playlist form', () => {
  const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

  it.each<[string, string, Record<string, unknown>]>([
    ['without a description', '', { name: 'Road trip', visibility: 'unlisted', has_image: false }],
    ['with a description', 'Long roads', { name: 'Road trip', description: 'Long roads', visibility: 'unlisted', has_image: false }],
  ])('creates %s, reloads the list and opens the new playlist', async (_name, description, body) => {
    const svc = fakeService({ 'POST /playlists/create': ok({ playlistId: 'p9' }), 'GET /me/playlists': ok({ playlists: [], pagination: {} }) });
    const onClose = vi.fn();
    open('/form', <PlaylistForm onClose={onClose} />);
    const create = screen.getByRole('button', { name: 'Create' });
    expect(create).toBeDisabled();
    fill('Name', 'Road trip');
    fill('Description', description);
    fireEvent.change(screen.getByLabelText('Visibility'), { target: { value: 'unlisted' } });
    fireEvent.click(create);
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/library/playlists/p9'));
    expect(calls(svc, 'POST', '/playlists/create').map((c) => c.body)).toEqual([body]);
    // The list reload ran before the page opened.
    const order = svc.calls.map((c) => `${c.method} ${c.path}`);
    expect(order.indexOf('GET /me/playlists')).toBeGreaterThan(order.indexOf('POST /playlists/create'));
    expect(onClose).toHaveBeenCalled();
  });

  it('shows the busy label while creating and the service message on failure', async () => {
    const svc = fakeService({ 'POST /playlists/create': fail(400, 'Name is taken') });
    svc.hold();
    open('/form', <PlaylistForm onClose={() => {}} />);
    fill('Name', 'Dup');
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByRole('button', { name: 'Creating…' })).toBeDisabled();
    act(() => svc.release());
    expect(await screen.findByRole('alert')).toHaveTextContent('Name is taken');
    expect(screen.getByRole('button', { name: 'Create' })).toBeEnabled();
  });

  it('turns into an edit of the new playlist when its cover fails, so a second press does not create again', async () => {
    const svc = fakeService({
      'POST /playlists/create': ok({ playlistId: 'p9', upload: { uploadUrl: 'http://storage.test/put', publicUrl: 'http://storage.test/c.jpg', maxBytes: 10 } }),
      'POST /playlists/p9/update': ok({}),
      'GET /playlists/p9': ok({ playlist: playlist({ id: 'p9' }) }),
      'GET /me/playlists': ok({ playlists: [], pagination: {} }),
    });
    const onClose = vi.fn();
    open('/form', <PlaylistForm onClose={onClose} />);
    fill('Name', 'With cover');
    fireEvent.change(screen.getByLabelText('Cover image'), { target: { files: [new File(['x'], 'c.png', { type: 'image/png' })] } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Cover image is too large');
    const save = await screen.findByRole('button', { name: 'Save' });
    expect(screen.getByLabelText('New cover image')).toBeInTheDocument();
    fireEvent.click(save);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls(svc, 'POST', '/playlists/create')).toHaveLength(1);
    expect(calls(svc, 'POST', '/playlists/p9/update').map((c) => c.body)).toEqual([{ name: 'With cover', description: '', visibility: 'public', has_image: false }]);
    expect(calls(svc, 'POST', '/playlists/p9/image')).toHaveLength(0);
  });

  it('edits: sends an emptied description and reloads the playlist and the list', async () => {
    const svc = fakeService({
      'POST /playlists/p1/update': ok({}),
      'GET /playlists/p1': ok({ playlist: playlist() }),
      'GET /me/playlists': ok({ playlists: [], pagination: {} }),
    });
    const onClose = vi.fn();
    open('/form', <PlaylistForm editing={{ id: 'p1', name: 'Old', description: 'Was here', visibility: 'private' }} onClose={onClose} />);
    fill('Description', '');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(calls(svc, 'POST', '/playlists/p1/update').map((c) => c.body)).toEqual([{ name: 'Old', description: '', visibility: 'private', has_image: false }]);
    expect(calls(svc, 'GET', '/playlists/p1')).toHaveLength(1);
    expect(calls(svc, 'GET', '/me/playlists')).toHaveLength(1);
  });
});

describe('add-tracks page', () => {
  const type = (text: string) => fireEvent.change(screen.getByRole('searchbox', { name: 'Search Velto songs' }), { target: { value: text } });

  it('focuses the search box and searches only from 2 characters, once after the pause, with limit 20', async () => {
    const svc = fakeService({ 'GET /music/velto/search': ok({ tracks: [track('a')] }) });
    open('/library/playlists/p1/add');
    expect(screen.getByRole('searchbox', { name: 'Search Velto songs' })).toHaveFocus();
    type('s');
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(calls(svc, 'GET', '/music/velto/search')).toHaveLength(0);
    type('so');
    type('son');
    expect(await screen.findByText('Song a')).toBeInTheDocument();
    expect(calls(svc, 'GET', '/music/velto/search').map((c) => c.query)).toEqual([{ q: 'son', limit: '20' }]);
  });

  it.each<[string, () => Answer, string]>([
    ['no songs', ok({ tracks: [] }), 'No tracks found.'],
    ['a failure with a message', fail(500, 'Search is down'), 'Search is down'],
  ])('answers %s', async (_name, answer, text) => {
    fakeService({ 'GET /music/velto/search': answer });
    open('/library/playlists/p1/add');
    type('zz');
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('adds one track at a time, marks it "Added" and reloads the playlist and the list', async () => {
    const svc = fakeService({
      'GET /music/velto/search': ok({ tracks: [track('a'), track('b')] }),
      'POST /playlists/p1/items/add': ok({}),
      'GET /playlists/p1': ok({ playlist: playlist() }),
      'GET /me/playlists': ok({ playlists: [], pagination: {} }),
    });
    open('/library/playlists/p1/add');
    type('song');
    await screen.findByText('Song b');
    svc.hold();
    const [addA, addB] = [screen.getByRole('button', { name: 'Add track Song a' }), screen.getByRole('button', { name: 'Add track Song b' })];
    fireEvent.click(addA!);
    fireEvent.click(addB!);
    await waitFor(() => expect(calls(svc, 'POST', '/playlists/p1/items/add')).toHaveLength(1));
    act(() => svc.release());
    await waitFor(() => expect(addA).toHaveTextContent('Added'));
    expect(addA).toHaveAccessibleName('Added Song a');
    expect(addA).toBeDisabled();
    expect(addB).toBeEnabled();
    expect(calls(svc, 'POST', '/playlists/p1/items/add').map((c) => c.body)).toEqual([{ veltoTrackId: 'a' }]);
    await waitFor(() => expect(calls(svc, 'GET', '/playlists/p1')).toHaveLength(1));
    expect(calls(svc, 'GET', '/me/playlists')).toHaveLength(1);
  });

  it.each<[string, () => Answer, string]>([
    ['the service message', fail(400, 'Playlist is full'), 'Playlist is full'],
    ['the fixed text without an answer', unanswered, 'Couldnt add track'],
  ])('a failed add shows %s and keeps the button; the next search that finds nothing says so', async (_name, answer, text) => {
    fakeService({
      'GET /music/velto/search': (call) => (call.query?.q === 'song' ? ok({ tracks: [track('a')] })() : ok({ tracks: [] })()),
      'POST /playlists/p1/items/add': answer,
    });
    open('/library/playlists/p1/add');
    type('song');
    fireEvent.click(await screen.findByRole('button', { name: 'Add track Song a' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: 'Add track Song a' })).toBeEnabled();
    type('nothing like it');
    expect(await screen.findByText('No tracks found.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('library tabs', () => {
  it.each<[string | null, string]>([
    [null, 'Your Library'],
    ['apple', 'Apple Music'],
    ['garbage', 'Your Library'],
  ])('a remembered tab of %s opens on %s', (stored, label) => {
    fakeService({});
    if (stored !== null) localStorage.setItem('velto-library-tab', stored);
    open('/library');
    expect(screen.getByRole('button', { name: label })).toHaveAttribute('aria-haspopup', 'menu');
    expect(document.title).toBe('Library · Velto Music');
  });

  it('switches from the menu, remembers the choice and shows the tab', async () => {
    fakeService({ 'GET /me/playlists': ok({ playlists: [], pagination: {} }) });
    const first = open('/library');
    const picker = screen.getByRole('button', { name: 'Your Library' });
    expect(picker).toHaveAttribute('aria-expanded', 'false');
    expect(await screen.findByText('No playlists yet. Create one to get started.')).toBeInTheDocument();
    fireEvent.click(picker);
    expect(picker).toHaveAttribute('aria-expanded', 'true');
    fireEvent.click(within(screen.getByRole('menu', { name: 'Library tabs' })).getByText('Apple Music'));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(localStorage.getItem('velto-library-tab')).toBe('apple');
    expect(screen.getByRole('link', { name: /Search Apple Music/ })).toBeInTheDocument();
    first.unmount();
    open('/library');
    expect(screen.getByRole('button', { name: 'Apple Music' })).toBeInTheDocument();
  });

  it('shows the playlists as rows with their count', async () => {
    fakeService({ 'GET /me/playlists': ok({ playlists: [{ id: 'p1', name: 'Night drive', track_count: 1 }, { id: 'p2', name: 'No count' }], pagination: { hasMore: true, nextCursor: 'c2' } }) });
    open('/library');
    expect(await screen.findByText('Playlist · 1 tracks')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /No count/ })).toHaveTextContent(/Playlist$/);
    expect(screen.getByRole('button', { name: 'Load more' })).toBeInTheDocument();
  });
});

import { act, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes, useNavigate, type NavigateFunction } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PlayerProvider } from '../player/index.ts';
import { makeEngine, type EngineHarness } from '../player/test-support.ts';
import { AlbumScreen } from './album-page.tsx';
import { ArtistScreen } from './artist-page.tsx';
import { readAlbumDetail, readArtistDetail, readReleaseDetail } from './catalog-read.ts';
import { albumMeta, albumQueue, artistMeta, artistQueue, releaseMeta, releaseMetaLine, releaseQueue } from './music-pages.ts';
import { ReleaseScreen } from './release-page.tsx';
import { fail, fakeService, ok } from './test-service.ts';

let h: EngineHarness;
let go: NavigateFunction;

function Navigator() {
  go = useNavigate();
  return null;
}

function open(path: string, strict = false) {
  const tree = (
    <MemoryRouter initialEntries={[path]}>
      <PlayerProvider engine={h.engine}>
        <Navigator />
        <Routes>
          <Route path="/albums/apple/:sourceId" element={<AlbumScreen />} />
          <Route path="/albums/velto/:releaseId" element={<ReleaseScreen />} />
          <Route path="/artists/apple/:sourceId" element={<ArtistScreen />} />
        </Routes>
      </PlayerProvider>
    </MemoryRouter>
  );
  return render(strict ? <StrictMode>{tree}</StrictMode> : tree);
}

const album = (id: string, fields: Record<string, unknown> = {}) => ({
  album: { id: `svc-${id}`, source_id: id, name: `Album ${id}`, release_date: '2020-04-01', track_count: 2, artwork_url: 'http://img.test/a/{w}x{h}.jpg' },
  artist: { name: 'Nova', source_id: 'art 1' },
  songs: [
    { id: 's1', source_id: 'o1', name: 'One', preview_url: 'http://p.test/1.m4a', artist_name: 'Guest' },
    { id: 's2', source_id: 'o2', name: 'Two', preview_url: null },
    { id: 's3', source_id: 'o3', name: 'Three', preview_url: 'http://p.test/3.m4a' },
  ],
  viewer: { isLiked: false, isSaved: true },
  ...fields,
});

const artist = (fields: Record<string, unknown> = {}) => ({
  artist: { id: 'svc-art', source_id: 'art1', name: 'Nova', has_full_discography: false },
  albums: [{ id: 'al1', source_id: 'x1', name: 'First', release_date: '2019-01-01' }, { id: 'al2', name: 'No source' }],
  songs: [{ id: 's1', source_id: 'o1', name: 'One', preview_url: 'http://p.test/1.m4a', artist_name: 'Guest' }],
  viewer: { isFan: false, isOwner: false },
  ...fields,
});

const release = {
  album: { id: 'r1', name: 'Tape', artwork_url: 'http://img.test/r/{w}.jpg', release_type: 'mix_tape', release_date: '2022-02-02', track_count: 0 },
  owner: { id: 'u9', username: 'nia', display_name: 'Nia' },
  tracks: [
    { id: 't1', name: 'Alpha', music_url: 'http://s.test/1.mp3', artwork_url: null, owner_id: null, credits: [{ artist: { display_name: 'Someone' } }] },
    { id: 't2', name: 'Beta', music_url: '' },
    { id: 't3', name: 'Gamma', music_url: 'http://s.test/3.mp3', artwork_url: 'http://img.test/t3.jpg', owner_id: 'u5' },
  ],
};

beforeEach(() => {
  h = makeEngine();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('what the pages play and say', () => {
  it('queues the album songs with a preview, each with its own artist or the album artist', () => {
    const detail = readAlbumDetail(album('a1'), 'x');
    expect(albumQueue(detail).map((item) => [item.id, item.artistName])).toEqual([
      ['s1', 'Guest'],
      ['s3', 'Nova'],
    ]);
    expect(albumQueue(readAlbumDetail(album('a1', { songs: [{ id: 's2' }] }), 'x'))).toEqual([]);
    expect(albumQueue(readAlbumDetail(album('a1', { songs: 'nope' }), 'x'))).toEqual([]);
  });

  it('credits every artist song to the artist', () => {
    expect(artistQueue(readArtistDetail(artist(), 'x')).map((item) => item.artistName)).toEqual(['Nova']);
  });

  it('queues release tracks with audio, with the owner as artist and the release artwork and owner id as fallbacks', () => {
    const items = releaseQueue(readReleaseDetail(release, 'x'));
    expect(items.map((item) => [item.id, item.artistName, item.artworkUrl, item.ownerId])).toEqual([
      ['t1', 'Nia', 'http://img.test/r/{w}.jpg', 'u9'],
      ['t3', 'Nia', 'http://img.test/t3.jpg', 'u5'],
    ]);
    const ownerless = readReleaseDetail({ ...release, owner: null }, 'x');
    expect(releaseQueue(ownerless)[0]).toMatchObject({ artistName: null, ownerId: null });
  });

  it('writes the release type with spaces and counts the tracks held when track_count is 0', () => {
    expect(releaseMetaLine(readReleaseDetail(release, 'x'))).toBe('mix tape · 2022 · 3 tracks');
  });

  it.each([
    ['album with artist', () => albumMeta('a 1', readAlbumDetail(album('a1'), 'x')), 'Album a1 · Velto Music', 'Album a1 by Nova on Velto Music', '/albums/apple/a%201', 'music.album'],
    ['album without artist', () => albumMeta('a1', readAlbumDetail(album('a1', { artist: null, album: { id: 'i' } }), 'x')), 'Album · Velto Music', 'Album on Velto Music', '/albums/apple/a1', 'music.album'],
    ['artist', () => artistMeta('art1', readArtistDetail(artist(), 'x')), 'Nova · Velto Music', 'Nova on Velto Music', '/artists/apple/art1', 'profile'],
    ['nameless artist', () => artistMeta('art1', readArtistDetail(artist({ artist: { id: 'i' } }), 'x')), 'Artist · Velto Music', 'Artist on Velto Music', '/artists/apple/art1', 'profile'],
    ['release with owner', () => releaseMeta('r1', readReleaseDetail(release, 'x')), 'Tape · Velto Music', 'Tape by Nia on Velto Music', '/albums/velto/r1', 'music.album'],
    ['release without owner', () => releaseMeta('r1', readReleaseDetail({ ...release, owner: {} }, 'x')), 'Tape · Velto Music', 'Tape on Velto Music', '/albums/velto/r1', 'music.album'],
  ])('metadata of an %s', (_label, meta, title, description, path, type) => {
    const fields = meta();
    expect(fields).toMatchObject({ title, description, type });
    expect(new URL(fields.url).pathname).toBe(path);
  });
});

describe('album page', () => {
  it('sends one request under StrictMode and shows the album', async () => {
    const svc = fakeService({ 'GET /music/apple/albums/a1': ok(album('a1')) });
    svc.hold();
    open('/albums/apple/a1', true);
    expect(screen.getByText('Loading album…')).toBeInTheDocument();
    act(() => svc.release());
    expect(await screen.findByRole('heading', { name: 'Album a1' })).toBeInTheDocument();
    expect(screen.getByText('2020 · 2 tracks · Apple Music')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Nova' })).toHaveAttribute('href', '/artists/apple/art%201');
    expect(svc.calls).toHaveLength(1);
  });

  it('drops the answer for an id no longer shown', async () => {
    const svc = fakeService({ 'GET /music/apple/albums/a1': ok(album('a1')), 'GET /music/apple/albums/a2': ok(album('a2')) });
    svc.hold();
    open('/albums/apple/a1');
    act(() => void go('/albums/apple/a2'));
    await waitFor(() => expect(svc.calls).toHaveLength(2));
    act(() => svc.releaseAt(1));
    expect(await screen.findByRole('heading', { name: 'Album a2' })).toBeInTheDocument();
    act(() => svc.release());
    await act(async () => {});
    expect(screen.getByRole('heading', { name: 'Album a2' })).toBeInTheDocument();
  });

  it('starts from nothing when the id changes, so a failed load never shows the previous album', async () => {
    fakeService({ 'GET /music/apple/albums/a1': ok(album('a1')), 'GET /music/apple/albums/a2': fail(404, 'Album not found') });
    open('/albums/apple/a1');
    expect(await screen.findByRole('heading', { name: 'Album a1' })).toBeInTheDocument();
    act(() => void go('/albums/apple/a2'));
    expect(await screen.findByRole('alert')).toHaveTextContent('Album not found');
    expect(screen.queryByRole('heading', { name: 'Album a1' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Like' })).toBeNull();
  });

  it('likes by the catalogue id and a failing unlike after a like ends on the confirmed state', async () => {
    let unlikeFails = true;
    const svc = fakeService({
      'GET /music/apple/albums/a1': ok(album('a1')),
      'POST /music/albums/svc-a1/like': ok({ like: true }),
      'POST /music/albums/svc-a1/unlike': () => (unlikeFails ? fail(500, 'down')() : ok({})()),
    });
    open('/albums/apple/a1');
    const like = await screen.findByRole('button', { name: 'Like' });
    svc.hold();
    act(() => like.click());
    expect(like).toHaveAttribute('aria-pressed', 'true');
    act(() => like.click());
    expect(like).toHaveAttribute('aria-pressed', 'false');
    act(() => svc.release());
    await waitFor(() => expect(like).toHaveAttribute('aria-pressed', 'true'));
    expect(svc.calls.slice(1).map((call) => call.path)).toEqual(['/music/albums/svc-a1/like', '/music/albums/svc-a1/unlike']);
    unlikeFails = false;
  });

  it('plays the songs with a preview as a queue named after the album, and disables Play without any', async () => {
    fakeService({
      'GET /music/apple/albums/a1': ok(album('a1')),
      'GET /music/apple/albums/a2': ok(album('a2', { songs: [{ id: 'x', preview_url: '' }] })),
    });
    open('/albums/apple/a1');
    const play = await screen.findByRole('button', { name: 'Play' });
    act(() => play.click());
    await waitFor(() => expect(h.engine.state.getState().currentTrack?.id).toBe('s1'));
    expect(h.engine.state.getState().queue.map((item) => item.id)).toEqual(['s3']);
    expect(h.engine.state.getState().sessionSource).toBe('Album a1');
    act(() => void go('/albums/apple/a2'));
    expect(await screen.findByRole('button', { name: 'Play' })).toBeDisabled();
  });
});

describe('artist page', () => {
  it('fetches the discography with a POST then a GET, and a second tap meanwhile sends nothing', async () => {
    const svc = fakeService({
      'GET /music/apple/artists/art1': ok(artist()),
      'POST /music/apple/artists/art1/load-discography': ok({ loaded: true }),
    });
    open('/artists/apple/art1');
    const button = await screen.findByRole('button', { name: 'Load discography' });
    expect(screen.getAllByRole('link').map((link) => link.getAttribute('href'))).toContain('/albums/apple/x1');
    svc.hold();
    act(() => button.click());
    act(() => button.click());
    expect(screen.getByText('Loading artist…')).toBeInTheDocument();
    act(() => svc.release());
    await waitFor(() => expect(svc.calls).toHaveLength(3));
    act(() => svc.release());
    expect(await screen.findByRole('heading', { name: 'Nova' })).toBeInTheDocument();
    expect(svc.calls.map((call) => `${call.method} ${call.path}`)).toEqual([
      'GET /music/apple/artists/art1',
      'POST /music/apple/artists/art1/load-discography',
      'GET /music/apple/artists/art1',
    ]);
  });

  it('shows the manager a disabled button instead of Follow', async () => {
    fakeService({ 'GET /music/apple/artists/art1': ok(artist({ viewer: { isFan: false, isOwner: true } })) });
    open('/artists/apple/art1');
    expect(await screen.findByRole('button', { name: 'You manage this artist' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Follow' })).toBeNull();
  });
});

describe('release page', () => {
  it('links the owner and plays with the release name as source', async () => {
    fakeService({ 'GET /music/velto/releases/r1': ok(release) });
    open('/albums/velto/r1');
    expect(await screen.findByRole('link', { name: 'Nia' })).toHaveAttribute('href', '/u/nia');
    act(() => screen.getByRole('button', { name: 'Play' }).click());
    await waitFor(() => expect(h.engine.state.getState().sessionSource).toBe('Tape'));
  });

  it.each(['.', '..'])('refuses the id "%s" with the fixed text and sends nothing', async (id) => {
    const svc = fakeService({});
    open(`/albums/velto/${encodeURIComponent(id)}`);
    expect(await screen.findByRole('alert')).toHaveTextContent('Couldnt load release');
    expect(svc.calls).toEqual([]);
  });
});

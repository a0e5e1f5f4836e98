import { act, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../core/session/session.tsx';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { PlayerProvider } from '../player/index.ts';
import { makeEngine, type EngineHarness } from '../player/test-support.ts';
import { fail, fakeService, ok } from './test-service.ts';
import { readVeltoTrack } from './catalog-read.ts';
import { itemFromVeltoTrack } from './playable.ts';
import { AppleTrackScreen, VeltoTrackScreen } from './track-page.tsx';
import { useTrackStore } from './track-store.ts';

let h: EngineHarness;

const playableOf = (id: string) => itemFromVeltoTrack(readVeltoTrack(veltoDetail({ id, music_url: `http://stream.test/${id}.mp3` }).track)!)!;

function open(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <SessionProvider controller={fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true }).controller}>
        <PlayerProvider engine={h.engine}>
          <Routes>
            <Route path="/tracks/apple/:sourceId" element={<AppleTrackScreen />} />
            <Route path="/tracks/:trackId" element={<VeltoTrackScreen />} />
            <Route path="/tracks/" element={<VeltoTrackScreen />} />
            <Route path="/u/:username" element={<p>profile page</p>} />
            <Route path="/home" element={<p>home page</p>} />
          </Routes>
        </PlayerProvider>
      </SessionProvider>
    </MemoryRouter>,
  );
}

const veltoDetail = (fields: Record<string, unknown> = {}) => ({
  track: {
    id: 't1',
    name: 'Night Drive',
    music_url: 'http://stream.test/t1.mp3',
    artwork_url: 'http://img.test/t1/{w}x{h}.jpg',
    duration_ms: 187_400,
    bpm: 119.6,
    explicit: true,
    release_date: '2021-06-15',
    owner_id: 'u2',
    owner: { id: 'u2', username: 'nia', display_name: 'Nia' },
    credits: [{ artist: { display_name: 'Nia' } }, { artist: { username: 'kofi' } }],
    like_count: 2,
    has_lyrics: true,
    ...fields,
  },
  viewer: { isLiked: false, isSaved: false },
});

const catalogDetail = (fields: Record<string, unknown> = {}) => ({
  track: { id: 'svc-9', source: 'spotify', source_id: 'sp 1', name: 'Outside', preview_url: 'http://p.test/1.m4a', updated_at: '2024-03-05T12:00:00Z', ...fields },
  artist: { name: 'Far Away', source_id: 'art1' },
  album: { name: 'Distant', source_id: 'alb1', release_date: '2019-02-01' },
  viewer: { isLiked: false, isSaved: true },
});

beforeEach(() => {
  useTrackStore.getState().reset();
  h = makeEngine();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('track page views', () => {
  it('says the id is missing without asking the service', () => {
    const svc = fakeService({});
    open('/tracks/');
    expect(screen.getByText('Missing track id')).toBeInTheDocument();
    expect(svc.calls).toEqual([]);
  });

  it('shows the loading text, then the track with its artist, meta line and page title', async () => {
    const svc = fakeService({ 'GET /music/velto/songs/t1': ok(veltoDetail()) });
    svc.hold();
    open('/tracks/t1');
    expect(screen.getByText('Loading track…')).toBeInTheDocument();
    expect(document.title).toBe('Track · Velto Music');
    act(() => svc.release());
    expect(await screen.findByRole('heading', { name: 'Night Drive' })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Nia, kofi' })).toHaveAttribute('href', '/u/nia');
    expect(screen.getByText('2021 · 3:07 · 120 BPM · Explicit')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Lyrics' })).toHaveAttribute('href', '/tracks/t1/lyrics');
    expect(document.title).toBe('Night Drive · Velto Music');
    expect(document.querySelector('meta[property="og:type"]')?.getAttribute('content')).toBe('music.song');
    expect(document.querySelector('meta[name="description"]')?.getAttribute('content')).toBe('Night Drive by Nia, kofi on Velto Music');
    expect(document.querySelector('link[rel="canonical"]')?.getAttribute('href')).toBe('https://app.veltomusic.com/tracks/t1');
  });

  it('shows the failure with a retry that forces a new load', async () => {
    let broken = true;
    fakeService({ 'GET /music/velto/songs/t1': () => (broken ? fail(503, 'Service asleep')() : ok(veltoDetail())()) });
    open('/tracks/t1');
    expect(await screen.findByRole('alert')).toHaveTextContent('Service asleep');
    expect(screen.getByRole('button', { name: 'Back' })).toBeInTheDocument();
    broken = false;
    act(() => screen.getByRole('button', { name: 'Try again' }).click());
    expect(await screen.findByRole('heading', { name: 'Night Drive' })).toBeInTheDocument();
  });

  it.each([
    ['a 404', fail(404, 'Track not found')],
    ['the service not-found answer', () => ({ status: 404, body: { success: false, error: { code: 'MUSIC_SONG_NOT_FOUND', message: 'Song not found' } } })],
  ])('after %s offers a way home instead of a retry, and Back on the first page goes home', async (_label, answer) => {
    fakeService({ 'GET /music/velto/songs/t1': answer });
    open('/tracks/t1');
    await screen.findByRole('alert');
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    expect(screen.getByRole('link', { name: 'Go home' })).toHaveAttribute('href', '/home');
    act(() => screen.getByRole('button', { name: 'Back' }).click());
    expect(screen.getByText('home page')).toBeInTheDocument();
  });

  it.each([
    ['an object', {}],
    ['a number', 42],
    ['null', null],
    ['an array', ['Night']],
  ])('draws the track page when the name, artist and counts arrive as %s', async (_label, bad) => {
    fakeService({
      'GET /music/velto/songs/t1': ok(veltoDetail({ name: bad, like_count: bad, owner: { username: bad, display_name: bad }, credits: [{ artist: { display_name: bad } }] })),
    });
    open('/tracks/t1');
    expect(await screen.findByRole('heading', { name: 'Track' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Play' })).toBeEnabled();
  });

  it.each([
    ['apple_music', 'https://music.apple.com/us/song/sp%201'],
    ['deezer', null],
    [null, 'https://music.apple.com/us/song/sp%201'],
  ])('a catalogue song from %s links Apple Music: %s', async (source, href) => {
    fakeService({ 'GET /music/apple/songs/sp%201': ok(catalogDetail({ source })) });
    open('/tracks/apple/sp%201');
    await screen.findByRole('heading', { name: 'Outside' });
    expect(screen.queryByRole('link', { name: 'Open in Apple Music' })?.getAttribute('href') ?? null).toBe(href);
  });

  it.each([
    ['a velto track without audio', '/tracks/t1', 'GET /music/velto/songs/t1', veltoDetail({ music_url: null }), 'Play'],
    ['a catalogue song without a preview', '/tracks/apple/sp%201', 'GET /music/apple/songs/sp%201', catalogDetail({ preview_url: '' }), 'Preview'],
  ])('disables the play button of %s', async (_label, path, route, detail, label) => {
    fakeService({ [route]: ok(detail) });
    open(path);
    expect(await screen.findByRole('button', { name: label })).toBeDisabled();
  });
});

describe('track page actions', () => {
  it('plays the velto track as a session labelled "Track"', async () => {
    fakeService({ 'GET /music/velto/songs/t1': ok(veltoDetail()) });
    open('/tracks/t1');
    (await screen.findByRole('button', { name: 'Play' })).click();
    expect(h.engine.state.getState()).toMatchObject({
      currentTrack: { id: 't1', artistName: 'Nia, kofi', previewUrl: 'http://stream.test/t1.mp3', ownerId: 'u2', source: 'velto' },
      sessionSource: 'Track',
      isPlaying: true,
    });
  });

  it.each([
    ['nothing plays: Play starts the page\'s track', null, false, 'Play', { id: 't1', isPlaying: true, time: 0 }],
    ['another track plays: Play switches to the page\'s track', 'other', true, 'Play', { id: 't1', isPlaying: true, time: 0 }],
    ['the page\'s track plays: Pause pauses it where it is', 't1', true, 'Pause', { id: 't1', isPlaying: false, time: 30 }],
    ['the page\'s track is paused: Play resumes it where it was', 't1', false, 'Play', { id: 't1', isPlaying: true, time: 30 }],
  ] as const)('%s', async (_label, currentId, playing, label, after) => {
    fakeService({ 'GET /music/velto/songs/t1': ok(veltoDetail()) });
    if (currentId) {
      const item = currentId === 't1' ? { ...playableOf('t1') } : playableOf('other');
      act(() => h.engine.playTrack(item));
      act(() => {
        h.audio.loadMetadata(200);
        h.audio.playTo(30);
      });
      if (!playing) act(() => h.engine.togglePlay());
    }
    open('/tracks/t1');
    const button = await screen.findByRole('button', { name: label });
    act(() => button.click());
    const state = h.engine.state.getState();
    expect(state.currentTrack?.id).toBe(after.id);
    expect(state.isPlaying).toBe(after.isPlaying);
    expect(h.audio.currentTime).toBe(after.time);
  });

  it('shows a Spotify song with its catalogue links, previews it and tells its source in the info menu', async () => {
    fakeService({ 'GET /music/apple/songs/sp%201': ok(catalogDetail({ release_date: null })) });
    open('/tracks/apple/sp%201');
    (await screen.findByRole('button', { name: 'Preview' })).click();
    expect(h.engine.state.getState().currentTrack).toMatchObject({ id: 'svc-9', source: 'spotify', sourceId: 'sp 1', artistName: 'Far Away' });
    expect(screen.getByRole('link', { name: 'Far Away' })).toHaveAttribute('href', '/artists/apple/art1');
    expect(screen.getByRole('link', { name: 'Distant' })).toHaveAttribute('href', '/albums/apple/alb1');
    expect(screen.getByText('2019')).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Open in Apple Music' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Unsave' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.queryByRole('link', { name: 'Lyrics' })).toBeNull();
    act(() => screen.getByRole('button', { name: 'Track info' }).click());
    const menu = screen.getByRole('menu', { name: 'Track info' });
    expect(within(menu).getByText('From Spotify')).toBeInTheDocument();
    expect(within(menu).getByText(new Date('2024-03-05T12:00:00Z').toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' }))).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Track info' })).toHaveAttribute('aria-expanded', 'true');
  });

  it('likes through the store and shows the pressed state at once', async () => {
    const svc = fakeService({ 'GET /music/velto/songs/t1': ok(veltoDetail()), 'POST /music/velto/songs/t1/like': ok(null) });
    open('/tracks/t1');
    (await screen.findByRole('button', { name: 'Like' })).click();
    expect(await screen.findByRole('button', { name: 'Unlike' })).toHaveAttribute('aria-pressed', 'true');
    await waitFor(() => expect(svc.calls.at(-1)).toMatchObject({ method: 'POST', path: '/music/velto/songs/t1/like' }));
  });

  it('copies the share link without a share sheet and says so for 1800 ms', async () => {
    fakeService({ 'GET /music/velto/songs/t1': ok(veltoDetail()) });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    open('/tracks/t1');
    const shareButton = await screen.findByRole('button', { name: 'Share' });
    vi.useFakeTimers();
    await act(async () => {
      shareButton.click();
      await Promise.resolve();
    });
    expect(writeText).toHaveBeenCalledWith('https://app.veltomusic.com/tracks/t1');
    expect(screen.getByText('Link copied')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1799));
    expect(screen.getByText('Link copied')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Link copied')).toBeNull();
  });
});

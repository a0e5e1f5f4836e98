import { act, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PlayerProvider } from '../player/index.ts';
import { item, makeEngine, type EngineHarness } from '../player/test-support.ts';
import { displayText } from './lyrics.ts';
import { LyricsScreen } from './lyrics-page.tsx';
import { LyricsPanel } from './lyrics-panel.tsx';
import { fakeService, ok } from './test-service.ts';

// Each line draws its own text: the calls name the lines that were drawn.
vi.mock('./lyrics.ts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./lyrics.ts')>();
  return { ...actual, displayText: vi.fn(actual.displayText) };
});

let h: EngineHarness;

const spanish = {
  lyrics: {
    is_synced: true,
    original_language: 'es',
    has_translation: true,
    lyrics_json: [
      { t: 0, e: 'Hello', o: 'Hola' },
      { t: 20_000, e: 'Night', o: 'Noche' },
    ],
  },
};

function openPage(path: string, state?: unknown) {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={[{ pathname: path, state }]}>
        <PlayerProvider engine={h.engine}>
          <Routes>
            <Route path="/tracks/:trackId/lyrics" element={<LyricsScreen />} />
          </Routes>
        </PlayerProvider>
      </MemoryRouter>
    </StrictMode>,
  );
}

function openPanel(hasLyrics: boolean) {
  return render(
    <MemoryRouter>
      <PlayerProvider engine={h.engine}>
        <LyricsPanel trackId="t1" trackName="Song" artistName={null} hasLyrics={hasLyrics} />
      </PlayerProvider>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  h = makeEngine();
});

afterEach(() => vi.unstubAllGlobals());

describe('lyrics page', () => {
  it('asks once under StrictMode, starts in the song language and switches to the translation', async () => {
    const svc = fakeService({ 'GET /music/velto/songs/t1/lyrics': ok(spanish) });
    svc.hold();
    openPage('/tracks/t1/lyrics', { trackName: 'Canción', artistName: null });
    expect(screen.getByText('Loading lyrics…')).toBeInTheDocument();
    act(() => svc.release());
    expect(await screen.findByRole('button', { name: 'Hola' })).toBeInTheDocument();
    expect(svc.calls).toHaveLength(1);
    expect(document.title).toBe('Lyrics · Canción · Velto Music');
    // Not playing: the first line is active and a tap seeks nothing.
    expect(screen.getByRole('button', { name: 'Hola' })).toHaveAttribute('data-active');
    act(() => screen.getByRole('button', { name: 'Noche' }).click());
    expect(h.audio.currentTime).toBe(0);
    act(() => screen.getByRole('button', { name: 'Translate' }).click());
    expect(screen.getByRole('button', { name: 'Night' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Original' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('seeks to a tapped line of the track playing', async () => {
    fakeService({ 'GET /music/velto/songs/t1/lyrics': ok(spanish) });
    act(() => h.engine.playTrack(item('t1')));
    act(() => h.audio.loadMetadata(80));
    openPage('/tracks/t1/lyrics');
    act(() => void 0);
    const line = await screen.findByRole('button', { name: 'Noche' });
    // The list came with an answer outside act: let its effects (the clock subscription) run first.
    await act(async () => {});
    act(() => line.click());
    expect(h.audio.currentTime).toBe(20);
    expect(line).toHaveAttribute('data-active');
    expect(document.title).toBe('Lyrics · Song t1 · Velto Music');
  });

  it.each([
    ['no lyrics', { status: 404, body: { success: false, error: { code: 'MUSIC_VELTO_SONG_LYRICS_NOT_FOUND', message: 'This track has no lyrics.' } } }, 'No lyrics available'],
    ['a failure with a message', { status: 500, body: { success: false, error: { code: 'X', message: 'secret internals' } } }, 'Couldnt load lyrics'],
  ])('shows only the fixed text for %s', async (_label, answer, text) => {
    fakeService({ 'GET /music/velto/songs/t1/lyrics': () => answer });
    openPage('/tracks/t1/lyrics');
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText(/secret|This track/)).toBeNull();
  });
});

describe('lyrics panel', () => {
  it('draws nothing at all for an unhinted track without lyrics', async () => {
    const svc = fakeService({ 'GET /music/velto/songs/t1/lyrics': () => ({ status: 404, body: { success: false, error: { code: 'X', message: 'x' } } }) });
    const { container } = openPanel(false);
    await vi.waitFor(() => expect(svc.calls).toHaveLength(1));
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it('shows "Loading lyrics…" at once for a hinted track, then the lines', async () => {
    const svc = fakeService({ 'GET /music/velto/songs/t1/lyrics': ok(spanish) });
    svc.hold();
    openPanel(true);
    expect(screen.getByText('Loading lyrics…')).toBeInTheDocument();
    act(() => svc.release());
    expect(await screen.findByText('Hola')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Show all lyrics' })).toBeInTheDocument();
  });
});

describe('following a playing song', () => {
  // Twenty lines, one a second.
  const twenty = {
    lyrics: { is_synced: true, original_language: 'en', lyrics_json: Array.from({ length: 20 }, (_, i) => ({ t: i * 1000, e: `Line ${i}`, o: '' })) },
  };
  const drawnLines = () => [...new Set(vi.mocked(displayText).mock.calls.map(([line]) => line.e))].sort();

  it.each([
    ['the panel', () => openPanel(true)],
    ['the lyrics page', () => openPage('/tracks/t1/lyrics')],
  ])('%s redraws only the lines whose mark changed, and nothing for a tick inside a line', async (_label, open) => {
    fakeService({ 'GET /music/velto/songs/t1/lyrics': ok(twenty) });
    act(() => h.engine.playTrack(item('t1')));
    act(() => h.audio.loadMetadata(80));
    act(() => h.audio.playTo(5.2));
    open();
    expect(await screen.findByText('Line 19')).toBeInTheDocument();
    vi.mocked(displayText).mockClear();
    act(() => h.audio.playTo(6.1));
    expect(drawnLines()).toEqual(['Line 5', 'Line 6']);
    vi.mocked(displayText).mockClear();
    act(() => h.audio.playTo(6.6));
    expect(drawnLines()).toEqual([]);
  });
});

import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../core/session/session.tsx';
import { setWindowWidth } from '../core/kit/test-media.ts';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { MiniPlayerBar } from './mini-player-bar.tsx';
import { NowPlayingPanel, type LyricsSlotProps } from './now-playing-panel.tsx';
import { PlayerBar } from './player-bar.tsx';
import { PlayerProvider, usePlayer } from './player-provider.tsx';
import { item, makeEngine, type EngineHarness } from './test-support.ts';

let h: EngineHarness;

function renderWithPlayer(ui: ReactNode) {
  const { controller } = fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true });
  return render(
    <SessionProvider controller={controller}>
      <MemoryRouter>
        <PlayerProvider engine={h.engine}>{ui}</PlayerProvider>
      </MemoryRouter>
    </SessionProvider>,
  );
}

const all = (
  <>
    <PlayerBar />
    <MiniPlayerBar />
    <NowPlayingPanel />
  </>
);

/** Sliders are 200 px wide from x = 100. */
function sliderGeometry() {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({
    left: 100,
    width: 200,
    top: 0,
    height: 16,
    right: 300,
    bottom: 16,
    x: 100,
    y: 0,
    toJSON: () => ({}),
  } as DOMRect);
}

beforeEach(() => {
  h = makeEngine({ volume: 0.6 });
  setWindowWidth(1280);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('usePlayer', () => {
  function Probe() {
    const { currentTrack, currentTime, isPlaying, togglePlay } = usePlayer();
    return (
      <button type="button" onClick={togglePlay}>
        {`${currentTrack?.id ?? 'none'} ${isPlaying ? 'playing' : 'paused'} at ${currentTime}`}
      </button>
    );
  }

  it('fails outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow('usePlayer needs PlayerProvider');
  });

  it('gives every screen the state, the position and the operations', () => {
    renderWithPlayer(<Probe />);
    act(() => h.engine.playTrack(item('a')));
    act(() => h.audio.playTo(12));
    expect(screen.getByRole('button')).toHaveTextContent('a playing at 12');
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveTextContent('a paused at 12');
  });
});

describe('window widths', () => {
  it.each([
    [1280, { bar: true, mini: false, panel: true }],
    [1000, { bar: true, mini: false, panel: false }],
    [800, { bar: false, mini: true, panel: false }],
  ])('at %s px draws %j', (width, shown) => {
    setWindowWidth(width);
    renderWithPlayer(all);
    act(() => h.engine.playTrack(item('a')));
    expect({
      bar: screen.queryByRole('region', { name: 'Player' }) !== null,
      mini: screen.queryByRole('region', { name: 'Mini player' }) !== null,
      // The title links of the bar and of the panel.
      panel: screen.queryAllByRole('link', { name: 'Song a' }).length === 2,
    }).toEqual(shown);
  });
});

describe('with nothing loaded', () => {
  it.each([1280, 800])('at %s px the bars show nothing while the panel says nothing plays', (width) => {
    setWindowWidth(width);
    renderWithPlayer(all);
    expect(screen.queryByRole('region', { name: 'Player' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Mini player' })).toBeNull();
    if (width > 1100) {
      expect(screen.getByText('Nothing playing')).toBeInTheDocument();
      expect(screen.getByText('Pick a track or playlist to start listening.')).toBeInTheDocument();
    }
  });
});

describe('what plays', () => {
  it.each([
    ['a catalogue preview shows the badge in the bar and the panel', 1280, item('s', { source: 'apple_music', sourceId: '9' }), 2],
    ['a catalogue preview shows the badge in the mini bar', 800, item('s', { source: 'apple_music', sourceId: '9' }), 1],
    ['a velto track shows none', 1280, item('t'), 0],
    ['a velto track shows none in the mini bar', 800, item('t'), 0],
  ])('%s', (_label, width, song, badges) => {
    setWindowWidth(width);
    renderWithPlayer(all);
    act(() => h.engine.playTrack(song));
    expect(screen.queryAllByText('PREVIEW')).toHaveLength(badges);
  });

  it('links the title to the track page and reads "Unknown artist" without an artist', () => {
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('x y', { artistName: null })));
    const bar = screen.getByRole('region', { name: 'Player' });
    expect(within(bar).getByRole('link', { name: 'Song x y' })).toHaveAttribute('href', '/tracks/x%20y');
    expect(within(bar).getByText('Unknown artist')).toBeInTheDocument();
  });

  it.each([1280, 800])('at %s px labels play and pause by the state and disables them for an item without audio', (width) => {
    setWindowWidth(width);
    renderWithPlayer(all);
    act(() => h.engine.playTrack(item('a')));
    act(() => screen.getByRole('button', { name: 'Pause' }).click());
    expect(h.engine.state.getState().isPlaying).toBe(false);
    act(() => screen.getByRole('button', { name: 'Play' }).click());
    expect(h.engine.state.getState().isPlaying).toBe(true);
    act(() => h.engine.playTrack(item('b', { previewUrl: null })));
    expect(screen.getByRole('button', { name: 'Play' })).toBeDisabled();
  });

  it('steps the repeat label through off, all, one and back to off', () => {
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('a')));
    const labels = [];
    for (let i = 0; i < 4; i += 1) {
      const button = screen.getByRole('button', { name: /^Repeat / });
      labels.push(button.getAttribute('aria-label'));
      act(() => button.click());
    }
    expect(labels).toEqual(['Repeat off', 'Repeat all', 'Repeat one', 'Repeat off']);
  });
});

describe('queue popover', () => {
  it.each([
    [[], null, '0 songs'],
    [['b'], null, '1 song'],
    [['b', 'c', 'd'], 'Late Night', '3 songs · Late Night'],
  ])('heads a queue of %j labelled %s with "%s"', (queued, label, summary) => {
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playQueue([item('a'), ...queued.map((id) => item(id))], { source: label ?? undefined }));
    act(() => screen.getByRole('button', { name: 'Queue' }).click());
    const popover = screen.getByRole('region', { name: 'Up Next' });
    expect(within(popover).getByText(summary)).toBeInTheDocument();
    expect(within(popover).queryByText('Nothing up next.') !== null).toBe(queued.length === 0);
    expect(screen.getByRole('button', { name: 'Queue' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('plays the third row at once and closes', () => {
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playQueue(['a', 'b', 'c', 'd', 'e'].map((id) => item(id))));
    act(() => screen.getByRole('button', { name: 'Queue' }).click());
    const rows = within(screen.getByRole('region', { name: 'Up Next' })).getAllByRole('button');
    act(() => rows[2]?.click());
    expect(h.engine.state.getState().currentTrack?.id).toBe('d');
    expect(screen.queryByRole('region', { name: 'Up Next' })).toBeNull();
  });
});

describe('sliders', () => {
  it('moves playback only when the seek drag is released, while the times follow the drag', () => {
    sliderGeometry();
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('a')));
    act(() => {
      h.audio.loadMetadata(200);
      h.audio.playTo(20);
    });
    const slider = screen.getByRole('slider', { name: 'Seek' });
    fireEvent.pointerDown(slider, { clientX: 200, button: 0, pointerId: 1 });
    expect(slider).toHaveAttribute('aria-valuenow', '100');
    expect(screen.getByText('1:40')).toBeInTheDocument();
    expect(screen.getByText('-1:40')).toBeInTheDocument();
    fireEvent.pointerMove(slider, { clientX: 110, pointerId: 1 });
    expect(screen.getByText('0:10')).toBeInTheDocument();
    expect(screen.getByText('-3:10')).toBeInTheDocument();
    expect(h.audio.currentTime).toBe(20);
    fireEvent.pointerUp(slider, { clientX: 150, pointerId: 1 });
    expect(h.audio.currentTime).toBe(50);
    expect(slider).toHaveAttribute('aria-valuenow', '50');
  });

  it('mutes at once when the volume slider is pressed at its left end; the mute button restores', () => {
    sliderGeometry();
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('a')));
    const slider = screen.getByRole('slider', { name: 'Volume' });
    expect(slider).toHaveAttribute('aria-valuenow', '60');
    fireEvent.pointerDown(slider, { clientX: 90, button: 0, pointerId: 1 });
    expect(h.engine.state.getState().volume).toBe(0);
    fireEvent.pointerUp(slider, { clientX: 90, pointerId: 1 });
    act(() => screen.getByRole('button', { name: 'Unmute' }).click());
    expect(h.engine.state.getState().volume).toBe(0.6);
    expect(screen.getByRole('button', { name: 'Mute' })).toBeInTheDocument();
  });

  it.each([
    ['dragged down to nothing, unmute brings back the level from before the drag', [200, 150, 120, 100], 0.6],
    ['dragged to a new level and muted, unmute brings back the new level', [200, 150, 130], 0.15],
  ])('volume %s', (_label, moves, restored) => {
    sliderGeometry();
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('a')));
    const slider = screen.getByRole('slider', { name: 'Volume' });
    const [first, ...rest] = moves as number[];
    fireEvent.pointerDown(slider, { clientX: first, button: 0, pointerId: 1 });
    for (const x of rest) fireEvent.pointerMove(slider, { clientX: x, pointerId: 1 });
    fireEvent.pointerUp(slider, { clientX: rest.at(-1), pointerId: 1 });
    if (h.engine.state.getState().volume > 0) act(() => screen.getByRole('button', { name: 'Mute' }).click());
    expect(h.engine.state.getState().volume).toBe(0);
    act(() => screen.getByRole('button', { name: 'Unmute' }).click());
    expect(h.engine.state.getState().volume).toBeCloseTo(restored, 5);
  });

  it.each([
    ['Seek', 'ArrowRight', 25],
    ['Seek', 'ArrowLeft', 15],
    ['Seek', 'End', 200],
    ['Volume', 'ArrowUp', 65],
    ['Volume', 'Home', 0],
  ])('the %s slider answers %s from the keyboard', (name, key, expected) => {
    renderWithPlayer(<PlayerBar />);
    act(() => h.engine.playTrack(item('a')));
    act(() => {
      h.audio.loadMetadata(200);
      h.audio.playTo(20);
    });
    const slider = screen.getByRole('slider', { name });
    fireEvent.keyDown(slider, { key });
    expect(slider).toHaveAttribute('aria-valuenow', String(expected));
  });
});

describe('now-playing panel', () => {
  it.each([
    ['a Spotify song shows neither the catalogue places nor the Apple Music link', item('s', { source: 'spotify', sourceId: '5' }), false, null],
    ['an Apple Music song without an outside id shows no link', item('s', { source: 'apple_music', sourceId: null }), false, null],
    ['an Apple Music song links its catalogue page', item('s', { source: 'apple_music', sourceId: '12 3' }), false, 'https://music.apple.com/us/song/12%203'],
    ['a velto track keeps places for lyrics and comments', item('t'), true, null],
  ])('%s', (_label, song, places, link) => {
    const LyricsSlot = (props: LyricsSlotProps) => <div data-slot="lyrics">{JSON.stringify(props)}</div>;
    const { container } = renderWithPlayer(<NowPlayingPanel lyrics={LyricsSlot} />);
    act(() => h.engine.playTrack(song));
    const lyrics = container.querySelector('[data-slot="lyrics"]');
    expect(lyrics !== null).toBe(places);
    if (lyrics) expect(JSON.parse(lyrics.textContent ?? '')).toEqual({ trackId: song.id, trackName: song.name, artistName: song.artistName, hasLyrics: false });
    expect(container.querySelector('[data-slot="comments"]') !== null).toBe(places);
    const anchor = screen.queryByRole('link', { name: 'Open in Apple Music' });
    expect(anchor?.getAttribute('href') ?? null).toBe(link);
    if (anchor) expect(anchor).toHaveAttribute('rel', 'noopener noreferrer');
  });

  it('shows the cover until the moment clip has its first frame, then plays the clip only while music plays', () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    const { container } = renderWithPlayer(<NowPlayingPanel />);
    act(() => h.engine.playTrack(item('t', { artworkUrl: 'https://img.test/{w}x{h}.jpg', momentUrl: 'https://stream.test/t.mp4' })));
    const video = container.querySelector('video') as HTMLVideoElement;
    expect(container.querySelector('img')?.getAttribute('src')).toBe('https://img.test/720x720.jpg');
    expect(video).not.toHaveAttribute('data-ready');
    expect(play).not.toHaveBeenCalled();
    fireEvent.loadedData(video);
    expect(video).toHaveAttribute('data-ready');
    expect(play).toHaveBeenCalledTimes(1);
    pause.mockClear();
    act(() => h.engine.togglePlay());
    expect(pause).toHaveBeenCalled();
  });
});

describe('the full player of narrow windows', () => {
  function openFull() {
    setWindowWidth(800);
    renderWithPlayer(<MiniPlayerBar />);
    act(() => h.engine.playQueue(['a', 'b', 'c'].map((id) => item(id)), { source: 'Mix' }));
    act(() => h.audio.loadMetadata(200));
    const opener = screen.getByRole('button', { name: 'More controls' });
    opener.focus();
    act(() => opener.click());
    return { opener, dialog: screen.getByRole('dialog', { name: 'Now playing' }) };
  }

  it('opens from the mini bar as a dialog with seek, previous, play, next, volume and the queue', () => {
    const { dialog } = openFull();
    const full = within(dialog);
    for (const name of ['Previous', 'Pause', 'Next', 'Shuffle', 'Repeat off', 'Mute', 'Queue']) {
      expect(full.getByRole('button', { name })).toBeInTheDocument();
    }
    expect(full.getByRole('slider', { name: 'Seek' })).toBeInTheDocument();
    expect(full.getByRole('slider', { name: 'Volume' })).toBeInTheDocument();
    expect(dialog).toHaveFocus();

    act(() => full.getByRole('button', { name: 'Queue' }).click());
    const queue = within(full.getByRole('region', { name: 'Up Next' }));
    expect(queue.getByText('2 songs · Mix')).toBeInTheDocument();
    act(() => queue.getAllByRole('button')[1]?.click());
    expect(h.engine.state.getState().currentTrack?.id).toBe('c');

    act(() => full.getByRole('button', { name: 'Previous' }).click());
    expect(h.engine.state.getState().currentTrack?.id).toBe('a');
  });

  it('goes with the bar when nothing is loaded any more, and stays closed for the next item', () => {
    openFull();
    act(() => h.engine.stop());
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => h.engine.playTrack(item('z')));
    expect(screen.getByRole('region', { name: 'Mini player' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the player shortcuts inside the dialog, closes on Escape and gives focus back to the opener', () => {
    const { opener, dialog } = openFull();
    act(() => {
      fireEvent.keyDown(dialog, { key: 'ArrowRight' });
    });
    expect(h.audio.currentTime).toBe(5);
    act(() => {
      fireEvent.keyDown(dialog, { key: ' ' });
    });
    expect(h.engine.state.getState().isPlaying).toBe(false);
    act(() => {
      fireEvent.keyDown(dialog, { key: 'm' });
    });
    expect(h.engine.state.getState().volume).toBe(0);
    act(() => {
      fireEvent.keyDown(dialog, { key: 'Escape' });
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });
});

describe('waiting for sound', () => {
  it.each([
    [1280, 2],
    [800, 1],
  ])('at %s px every view of the play button shows a "Loading" ring until the audio plays', (width, rings) => {
    setWindowWidth(width);
    h.audio.holdData = true;
    renderWithPlayer(all);
    act(() => h.engine.playTrack(item('a')));
    expect(screen.getAllByRole('progressbar', { name: 'Loading' })).toHaveLength(rings);
    expect(screen.getByRole('button', { name: 'Pause' })).toBeEnabled();
    act(() => h.audio.emit('playing'));
    expect(screen.queryByRole('progressbar', { name: 'Loading' })).toBeNull();
  });
});

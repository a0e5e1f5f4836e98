import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MEDIA_MAX_TEXT, type HostMediaAction, type HostMediaControls, type HostNowPlaying } from '../core/bridge/host-media.ts';
import { handlePlayerKey } from './keyboard-shortcuts.ts';
import { connectMediaSession } from './media-session.ts';
import { item, makeEngine, type EngineHarness } from './test-support.ts';

let h: EngineHarness;

beforeEach(() => {
  h = makeEngine({ volume: 0.5 });
});

afterEach(() => {
  document.body.innerHTML = '';
});

function press(key: string, target: Element = document.body, init: KeyboardEventInit = {}) {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return handlePlayerKey(h.engine, event);
}

function element(html: string): Element {
  document.body.innerHTML = html;
  return document.body.querySelector('[data-target]') as Element;
}

describe('keyboard shortcuts', () => {
  it('leave every key alone while nothing is loaded', () => {
    expect(press(' ')).toBe(false);
  });

  it('Space pauses and resumes; the arrows seek 5 s and step the volume; M mutes', () => {
    h.engine.playTrack(item('a'));
    h.audio.loadMetadata(100);
    h.audio.playTo(50);
    expect(press(' ')).toBe(true);
    expect(h.engine.state.getState().isPlaying).toBe(false);
    press(' ');
    expect(h.engine.state.getState().isPlaying).toBe(true);
    press('ArrowRight');
    expect(h.audio.currentTime).toBe(55);
    press('ArrowLeft');
    press('ArrowLeft');
    expect(h.audio.currentTime).toBe(45);
    press('ArrowUp');
    expect(h.engine.state.getState().volume).toBe(0.6);
    press('ArrowDown');
    press('ArrowDown');
    expect(h.engine.state.getState().volume).toBe(0.4);
    press('m');
    expect(h.engine.state.getState().volume).toBe(0);
  });

  it.each([
    ['a text field', '<input data-target type="text">'],
    ['a search field', '<input data-target type="search">'],
    ['a text area', '<textarea data-target></textarea>'],
    ['an editable block', '<div contenteditable="true"><p data-target>x</p></div>'],
    ['a button, whose own Space it is', '<button data-target>Like</button>'],
    ['a slider', '<div role="slider" data-target tabindex="0"></div>'],
    ['a dialog', '<div role="dialog"><div data-target></div></div>'],
  ])('keep out of %s', (_label, html) => {
    h.engine.playTrack(item('a'));
    const target = element(html);
    expect(press(' ', target)).toBe(false);
    expect(press('ArrowLeft', target)).toBe(false);
    expect(h.engine.state.getState().isPlaying).toBe(true);
  });

  const scrollingRegions = [
    ['a feed, on a post', '<div role="feed" tabindex="0"><article data-target tabindex="-1"></article></div>'],
    ['a message log, on itself', '<div role="log" aria-live="off" tabindex="0" data-target><div data-message-id="m1">hi</div></div>'],
    ['a message log, on a message', '<div role="log" tabindex="0"><div data-message-id="m1" data-target>hi</div></div>'],
  ] as const;
  const keys = [
    ['ArrowUp', false],
    ['ArrowDown', false],
    ['PageUp', false],
    ['PageDown', false],
    ['Home', false],
    ['End', false],
    [' ', true],
    ['ArrowLeft', true],
    ['ArrowRight', true],
    ['m', true],
  ] as const;
  it.each(scrollingRegions.flatMap(([where, html]) => keys.map(([key, taken]) => [where, key, taken, html] as const)))(
    'inside %s, %j is taken by the player: %s',
    (_where, key, taken, html) => {
      h.engine.playTrack(item('a'));
      const target = element(html);
      expect(press(key, target)).toBe(taken);
    },
  );

  it('outside a feed or a log, ↑ and ↓ still step the volume', () => {
    h.engine.playTrack(item('a'));
    const target = element('<div role="region"><div data-target tabindex="-1"></div></div><div role="log"></div>');
    expect(press('ArrowUp', target)).toBe(true);
    expect(h.engine.state.getState().volume).toBe(0.6);
  });

  it.each([
    ['Ctrl', { ctrlKey: true }],
    ['Alt', { altKey: true }],
    ['Meta', { metaKey: true }],
  ])('leave keys with %s to the system', (_label, modifiers) => {
    h.engine.playTrack(item('a'));
    expect(press(' ', document.body, modifiers)).toBe(false);
  });
});

describe('media session', () => {
  function fakeNavigator() {
    const handlers = new Map<string, MediaSessionActionHandler | null>();
    const session = {
      metadata: null as MediaMetadata | null,
      playbackState: 'none' as MediaSessionPlaybackState,
      setActionHandler: vi.fn((action: string, handler: MediaSessionActionHandler | null) => handlers.set(action, handler)),
      setPositionState: vi.fn(),
    };
    return { nav: { mediaSession: session } as unknown as Navigator, session, handlers };
  }

  beforeEach(() => {
    vi.stubGlobal(
      'MediaMetadata',
      class {
        constructor(readonly init: MediaMetadataInit) {}
      },
    );
  });

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('shows what plays, with sized artwork, and its playing state', () => {
    const { nav, session } = fakeNavigator();
    const disconnect = connectMediaSession(h.engine, nav);
    h.engine.playTrack(item('a', { artworkUrl: 'https://img.test/{w}x{h}.jpg', artistName: null }));
    expect((session.metadata as unknown as { init: MediaMetadataInit }).init).toEqual({
      title: 'Song a',
      artist: 'Unknown artist',
      album: '',
      artwork: [
        { src: 'https://img.test/256x256.jpg', sizes: '256x256' },
        { src: 'https://img.test/512x512.jpg', sizes: '512x512' },
      ],
    });
    expect(session.playbackState).toBe('playing');
    h.engine.togglePlay();
    expect(session.playbackState).toBe('paused');
    disconnect();
    expect(session.metadata).toBeNull();
  });

  it('answers the system controls', () => {
    const { nav, handlers } = fakeNavigator();
    connectMediaSession(h.engine, nav);
    h.engine.playQueue([item('a'), item('b')]);
    h.audio.loadMetadata(100);
    const act = (action: string, details: Partial<MediaSessionActionDetails> = {}) =>
      handlers.get(action)?.({ action, ...details } as MediaSessionActionDetails);
    act('pause');
    expect(h.engine.state.getState().isPlaying).toBe(false);
    act('play');
    expect(h.engine.state.getState().isPlaying).toBe(true);
    act('seekto', { seekTime: 30 });
    expect(h.audio.currentTime).toBe(30);
    act('seekforward');
    expect(h.audio.currentTime).toBe(40);
    act('seekbackward', { seekOffset: 5 });
    expect(h.audio.currentTime).toBe(35);
    act('nexttrack');
    expect(h.engine.state.getState().currentTrack?.id).toBe('b');
    act('previoustrack');
    expect(h.engine.state.getState().currentTrack?.id).toBe('a');
  });
});

describe("the desktop host's media controls", () => {
  function fakeHost(options: { refuse?: boolean } = {}) {
    const reports: HostNowPlaying[] = [];
    const inFlight: Array<() => void> = [];
    const waiting: Array<(action: HostMediaAction | null) => void> = [];
    const host: HostMediaControls = {
      report: vi.fn((state: HostNowPlaying) => {
        reports.push(state);
        if (options.refuse) return Promise.reject(new Error('unknown operation: mediaUpdate'));
        return new Promise<void>((resolve) => inFlight.push(resolve));
      }),
      nextAction: () => new Promise((resolve) => waiting.push(resolve)),
    };
    const settle = async () => {
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    };
    /** Lets every report in flight finish, then the ones they started. */
    const answerReports = async () => {
      while (inFlight.length) {
        inFlight.shift()!();
        await settle();
      }
    };
    const act = async (action: HostMediaAction | null) => {
      waiting.shift()?.(action);
      await settle();
    };
    return { host, reports, answerReports, act, waiting };
  }

  it('reports what plays, one call at a time with the latest state, and clears it when the player goes', async () => {
    const { host, reports, answerReports } = fakeHost();
    const disconnect = connectMediaSession(h.engine, undefined, host);
    expect(reports).toEqual([{ track: null, status: 'stopped', positionUs: 0, canNext: false, canPrevious: false }]);
    h.engine.playQueue([item('a', { artworkUrl: 'https://img.test/{w}x{h}.jpg', artistName: null }), item('b')]);
    h.audio.loadMetadata(200);
    h.engine.togglePlay();
    expect(reports).toHaveLength(1); // the first call is still on its way
    await answerReports();
    expect(reports).toHaveLength(2);
    expect(reports[1]).toEqual({
      track: { id: 'a', title: 'Song a', artist: 'Unknown artist', artUrl: 'https://img.test/512x512.jpg', lengthUs: 200_000_000 },
      status: 'paused',
      positionUs: 0,
      canNext: true,
      canPrevious: true,
    });
    disconnect();
    expect(reports.at(-1)).toMatchObject({ track: null, status: 'stopped' });
  });

  it('keeps texts the host takes: no control characters, no overlong titles, no art it refuses', async () => {
    const { host, reports, answerReports } = fakeHost();
    connectMediaSession(h.engine, undefined, host);
    h.engine.playTrack(item('a', { name: 'Line\none' + 'x'.repeat(2000), artworkUrl: 'blob:velto://localhost/1' }));
    await answerReports();
    const track = reports.at(-1)!.track!;
    expect(track.title.startsWith('Line one')).toBe(true);
    expect(track.title).toHaveLength(MEDIA_MAX_TEXT);
    expect(track).not.toHaveProperty('artUrl');
    expect(track.lengthUs).toBe(180_000_000); // from the item until the element knows
  });

  it('does what the system controls ask', async () => {
    const { host, act } = fakeHost();
    connectMediaSession(h.engine, undefined, host);
    h.engine.playQueue([item('a'), item('b')]);
    h.audio.loadMetadata(100);
    await act({ action: 'playPause' });
    expect(h.engine.state.getState().isPlaying).toBe(false);
    await act({ action: 'play' });
    expect(h.engine.state.getState().isPlaying).toBe(true);
    await act({ action: 'seekTo', positionUs: 42_500_000 });
    expect(h.audio.currentTime).toBe(42.5);
    await act(null); // a wait released without an action: the next one follows
    await act({ action: 'next' });
    expect(h.engine.state.getState().currentTrack?.id).toBe('b');
    await act({ action: 'stop' });
    expect(h.engine.state.getState().currentTrack).toBeNull();
  });

  it('leaves alone a host without these controls, and stops listening once disconnected', async () => {
    const refusing = fakeHost({ refuse: true });
    connectMediaSession(h.engine, undefined, refusing.host);
    await refusing.answerReports();
    await Promise.resolve();
    h.engine.playTrack(item('a'));
    expect(refusing.reports).toHaveLength(1);

    const other = fakeHost();
    const disconnect = connectMediaSession(h.engine, undefined, other.host);
    disconnect();
    await other.act({ action: 'stop' });
    expect(h.engine.state.getState().currentTrack?.id).toBe('a');
    expect(other.waiting).toHaveLength(0);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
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

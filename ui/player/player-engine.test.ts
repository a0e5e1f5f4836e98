import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { shuffled } from './player-engine.ts';
import { ids, item, makeEngine } from './test-support.ts';

const [A, B, C, D, E] = ['a', 'b', 'c', 'd', 'e'].map((id) => item(id)) as [
  ReturnType<typeof item>,
  ReturnType<typeof item>,
  ReturnType<typeof item>,
  ReturnType<typeof item>,
  ReturnType<typeof item>,
];

function view(h: ReturnType<typeof makeEngine>) {
  const s = h.engine.state.getState();
  return { current: s.currentTrack?.id ?? null, queue: ids(s.queue), history: ids(h.engine.snapshot().history), playing: s.isPlaying };
}

describe('playQueue', () => {
  it.each([
    ['a start index past the end starts at the last item', 5, 'c', []],
    ['a negative start index starts at the first item', -2, 'a', ['b', 'c']],
    ['a start index in the middle queues only the items after it', 1, 'b', ['c']],
  ])('%s', (_label, startIndex, current, queue) => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C], { startIndex, source: 'Album' });
    expect(view(h)).toMatchObject({ current, queue, history: [], playing: true });
    expect(h.engine.state.getState().sessionSource).toBe('Album');
  });

  it('changes nothing, not even the session label, when no item can play', () => {
    const h = makeEngine();
    h.engine.playTrack(A, { source: 'Track' });
    h.engine.playQueue([item('x', { previewUrl: null }), item('y', { previewUrl: '' })], { source: 'Playlist' });
    expect(view(h)).toMatchObject({ current: 'a', queue: [] });
    expect(h.engine.state.getState().sessionSource).toBe('Track');
  });

  it('leaves unplayable items out of the queue and the session', () => {
    const h = makeEngine();
    h.engine.playQueue([A, item('x', { previewUrl: null }), B]);
    expect(view(h)).toMatchObject({ current: 'a', queue: ['b'] });
    expect(ids(h.engine.snapshot().sessionList)).toEqual(['a', 'b']);
  });

  it('with shuffle on plays the start item first and queues every other id in random order', () => {
    const h = makeEngine({ shuffle: true, random: () => 0 });
    const duplicateOfC = item('c', { name: 'again' });
    h.engine.playQueue([A, B, C, D, duplicateOfC], { startIndex: 2 });
    const { current, queue } = view(h);
    expect(current).toBe('c');
    expect([...queue].sort()).toEqual(['a', 'b', 'd']);
    expect(queue).not.toEqual(['a', 'b', 'd']);
  });

  it('a later label replaces the earlier one; a call without one keeps it', () => {
    const h = makeEngine();
    h.engine.playQueue([A], { source: 'Mix' });
    h.engine.playTrack(B);
    expect(h.engine.state.getState().sessionSource).toBe('Mix');
  });
});

describe('shuffled', () => {
  it('is a permutation that leaves its input alone', () => {
    const input = [1, 2, 3, 4, 5, 6];
    const out = shuffled(input);
    expect([...out].sort()).toEqual(input);
    expect(input).toEqual([1, 2, 3, 4, 5, 6]);
  });
});

describe('advancing and going back', () => {
  it('skipPrevious right after starting item 2 of five restarts it instead of going to item 1', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C, D, E], { startIndex: 2 });
    expect(view(h).queue).toEqual(['d', 'e']);
    h.audio.playTo(1.5);
    h.engine.skipPrevious();
    expect(view(h)).toMatchObject({ current: 'c', queue: ['d', 'e'] });
    expect(h.audio.currentTime).toBe(0);
  });

  it.each([
    ['at 3.5 s restarts the item', 3.5, { current: 'b', queue: ['c'], history: ['a'] }, 0],
    ['at 2 s returns to the previous item and queues the current one first', 2, { current: 'a', queue: ['b', 'c'], history: [] }, 0],
  ])('skipPrevious %s', (_label, position, expected, time) => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C]);
    h.engine.skipNext();
    h.audio.playTo(position);
    h.engine.skipPrevious();
    expect(view(h)).toMatchObject(expected);
    expect(h.audio.currentTime).toBe(time);
  });

  it.each([
    ['the end of the item', (h: ReturnType<typeof makeEngine>) => h.audio.end()],
    ['next', (h: ReturnType<typeof makeEngine>) => h.engine.skipNext()],
  ])('with repeat "one" %s restarts the current item', (_label, act) => {
    const h = makeEngine({ repeat: 'one' });
    h.engine.playQueue([A, B]);
    h.audio.playTo(100);
    act(h);
    expect(view(h)).toMatchObject({ current: 'a', queue: ['b'], history: [], playing: true });
    expect(h.audio.currentTime).toBe(0);
  });

  it('with repeat "all" plays the session again from its first item after the last ends', () => {
    const h = makeEngine({ repeat: 'all' });
    h.engine.playQueue([A, B, C], { startIndex: 1 });
    h.audio.end();
    expect(view(h)).toMatchObject({ current: 'c', history: ['b'] });
    h.audio.end();
    expect(view(h)).toMatchObject({ current: 'a', queue: ['b', 'c'], history: [], playing: true });
  });

  it('with repeat "all" and shuffle on reshuffles the whole session', () => {
    const h = makeEngine({ repeat: 'all' });
    h.engine.playQueue([A, B, C]);
    h.engine.toggleShuffle();
    h.audio.end();
    h.audio.end();
    h.audio.end();
    const { current, queue } = view(h);
    expect([current, ...queue].sort()).toEqual(['a', 'b', 'c']);
  });

  it('with repeat "off" stops after the last item and keeps it current', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B]);
    h.audio.end();
    h.audio.end();
    expect(view(h)).toMatchObject({ current: 'b', queue: [], playing: false });
  });

  it('next on the last item silences it, not only the play button', () => {
    const h = makeEngine();
    h.engine.playTrack(A);
    expect(h.audio.paused).toBe(false);
    h.engine.skipNext();
    expect(h.audio.paused).toBe(true);
    expect(view(h)).toMatchObject({ current: 'a', playing: false });
  });

  it('togglePlay after the end plays the last item again', () => {
    const h = makeEngine();
    h.engine.playTrack(A);
    h.audio.end();
    h.engine.togglePlay();
    expect(view(h)).toMatchObject({ current: 'a', playing: true });
  });

  it('jumping to index 2 of [A, B, C, D] plays C, keeps [D] and remembers the previous item', () => {
    const h = makeEngine();
    h.engine.playQueue([E, A, B, C, D]);
    h.engine.jumpToQueuedTrack(2);
    expect(view(h)).toMatchObject({ current: 'c', queue: ['d'], history: ['e'] });
  });

  it.each([-1, 4, 1.5, Number.NaN])('ignores a jump to index %s', (index) => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C, D, E]);
    h.engine.jumpToQueuedTrack(index);
    expect(view(h)).toMatchObject({ current: 'a', queue: ['b', 'c', 'd', 'e'] });
  });

  it('playTrack clears the queue and the history', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C]);
    h.engine.skipNext();
    h.engine.playTrack(D, { source: 'Track' });
    expect(view(h)).toMatchObject({ current: 'd', queue: [], history: [] });
    expect(ids(h.engine.snapshot().sessionList)).toEqual(['d']);
  });
});

describe('loading', () => {
  it('keeps an item without audio current but silent', () => {
    const h = makeEngine();
    h.engine.playTrack(A);
    h.engine.playTrack(item('x', { previewUrl: null, durationMs: 90_000 }));
    expect(view(h)).toMatchObject({ current: 'x', playing: false });
    expect(h.audio.src).toBe('');
    expect(h.engine.clock.getState()).toEqual({ currentTime: 0, duration: 90, progress: 0 });
    expect(h.engine.snapshot().sessionList).toEqual([]);
  });

  it('shows the service duration until the element knows its own', () => {
    const h = makeEngine();
    h.engine.playTrack(A);
    expect(h.engine.clock.getState().duration).toBe(180);
    h.audio.loadMetadata(176.5);
    h.audio.playTo(88.25);
    expect(h.engine.clock.getState()).toEqual({ currentTime: 88.25, duration: 176.5, progress: 0.5 });
  });

  it('a refused start leaves the item current and not playing', async () => {
    const h = makeEngine();
    h.audio.refusePlay = true;
    h.engine.playTrack(A);
    await Promise.resolve();
    expect(view(h)).toMatchObject({ current: 'a', playing: false });
  });

  it('prefetches the item and the head of the queue even with preloading off; preloadTrack obeys it', () => {
    const h = makeEngine();
    h.setPreload(false);
    h.engine.playQueue([A, B, C]);
    expect(h.prefetched).toEqual([A.previewUrl, B.previewUrl]);
    h.engine.preloadTrack(C);
    h.engine.preloadTrack('https://stream.test/x.mp3');
    expect(h.prefetched).toHaveLength(2);
    h.setPreload(true);
    h.engine.preloadTrack(C);
    h.engine.preloadTrack('https://stream.test/x.mp3');
    expect(h.prefetched.slice(2)).toEqual([C.previewUrl, 'https://stream.test/x.mp3']);
  });

  it('warm hands a URL to the prefetcher with preloading off', () => {
    const h = makeEngine();
    h.setPreload(false);
    h.engine.warm('https://stream.test/near.mp3');
    expect(h.prefetched).toEqual(['https://stream.test/near.mp3']);
  });

  it('warms the item and the queue head only once the item plays, or when it cannot start', async () => {
    const h = makeEngine();
    h.audio.holdData = true;
    h.engine.playQueue([A, B, C]);
    h.engine.skipNext();
    expect(h.prefetched).toEqual([]);
    h.audio.emit('playing');
    expect(h.prefetched).toEqual([B.previewUrl, C.previewUrl]);
    h.audio.refusePlay = true;
    h.engine.playTrack(D);
    await Promise.resolve();
    expect(h.prefetched.slice(2)).toEqual([D.previewUrl]);
  });

  it('stop ends the session and clears everything', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B], { source: 'Album' });
    h.audio.playTo(10);
    h.engine.stop();
    expect(h.engine.state.getState()).toMatchObject({ currentTrack: null, queue: [], isPlaying: false, sessionSource: null });
    expect(h.engine.clock.getState()).toEqual({ currentTime: 0, duration: 0, progress: 0 });
    expect(h.engine.snapshot()).toEqual({ history: [], sessionList: [] });
    expect(h.audio.src).toBe('');
  });
});

describe('buffering', () => {
  function buffering(h: ReturnType<typeof makeEngine>) {
    const s = h.engine.state.getState();
    return { playing: s.isPlaying, buffering: s.isBuffering };
  }

  it('waits from the play request until the element plays, again while it stalls, and not while paused', () => {
    const h = makeEngine();
    h.audio.holdData = true;
    expect(buffering(h)).toEqual({ playing: false, buffering: false });
    h.engine.playTrack(A);
    expect(buffering(h)).toEqual({ playing: true, buffering: true });
    h.audio.emit('playing');
    expect(buffering(h)).toEqual({ playing: true, buffering: false });
    h.audio.emit('waiting');
    expect(buffering(h)).toEqual({ playing: true, buffering: true });
    h.engine.togglePlay();
    expect(buffering(h)).toEqual({ playing: false, buffering: false });
    h.audio.emit('waiting');
    expect(buffering(h)).toEqual({ playing: false, buffering: false });
  });

  it.each([
    ['a refused start', async (h: ReturnType<typeof makeEngine>) => {
      h.audio.refusePlay = true;
      h.engine.playTrack(B);
      await Promise.resolve();
    }],
    ['a failing medium', async (h: ReturnType<typeof makeEngine>) => {
      h.engine.playTrack(B);
      h.audio.emit('error');
    }],
    ['an item without audio', async (h: ReturnType<typeof makeEngine>) => {
      h.engine.playTrack(item('x', { previewUrl: null }));
    }],
    ['stop', async (h: ReturnType<typeof makeEngine>) => {
      h.engine.playTrack(B);
      h.engine.stop();
    }],
  ])('ends with %s', async (_name, act) => {
    const h = makeEngine();
    h.audio.holdData = true;
    await act(h);
    expect(h.engine.state.getState().isBuffering).toBe(false);
  });
});

describe('seek, volume, shuffle and repeat', () => {
  it('ignores a seek before the element knows the duration, then seeks to a clamped share', () => {
    const h = makeEngine();
    h.engine.playTrack(A);
    h.engine.seek(0.5);
    expect(h.audio.currentTime).toBe(0);
    h.audio.loadMetadata(200);
    h.engine.seek(0.5);
    expect(h.audio.currentTime).toBe(100);
    h.engine.seek(1.4);
    expect(h.audio.currentTime).toBe(200);
  });

  it('a seek while the item is still starting lands once the element knows the duration, and shows there at once', () => {
    const h = makeEngine();
    h.audio.holdData = true;
    h.engine.playTrack(A);
    h.engine.seek(0.25);
    expect(h.engine.clock.getState()).toEqual({ currentTime: 45, duration: 180, progress: 0.25 });
    h.audio.playTo(0);
    expect(h.engine.clock.getState().currentTime).toBe(45);
    h.audio.loadMetadata(200);
    expect(h.audio.currentTime).toBe(50);
    expect(h.engine.clock.getState()).toEqual({ currentTime: 50, duration: 200, progress: 0.25 });
  });

  it('a new item drops the seek still waiting for the previous one', () => {
    const h = makeEngine();
    h.audio.holdData = true;
    h.engine.playTrack(A);
    h.engine.seek(0.5);
    h.engine.playTrack(B);
    h.audio.loadMetadata(200);
    expect(h.audio.currentTime).toBe(0);
    expect(h.engine.clock.getState().currentTime).toBe(0);
  });

  it.each([
    [1.7, 1],
    [-1, 0],
    [0.42, 0.42],
  ])('setVolume(%s) gives %s', (level, expected) => {
    const h = makeEngine({ volume: 0.6 });
    h.engine.setVolume(level);
    expect(h.engine.state.getState().volume).toBe(expected);
    expect(h.audio.volume).toBe(expected);
  });

  it('mute remembers the audible volume; a volume of 0 set by hand does not overwrite it', () => {
    const h = makeEngine({ volume: 0.6 });
    h.engine.toggleMute();
    expect(h.engine.state.getState().volume).toBe(0);
    h.engine.setVolume(-1);
    h.engine.toggleMute();
    expect(h.engine.state.getState().volume).toBe(0.6);
  });

  it('unmuting a run that started at volume 0 gives 0.85', () => {
    const h = makeEngine({ volume: 0 });
    h.engine.toggleMute();
    expect(h.engine.state.getState().volume).toBe(0.85);
  });

  it('cycles repeat off, all, one, off and flips shuffle without touching the queue', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B, C, D]);
    const modes = [h.engine.state.getState().repeatMode];
    for (let i = 0; i < 3; i += 1) {
      h.engine.cycleRepeat();
      modes.push(h.engine.state.getState().repeatMode);
    }
    expect(modes).toEqual(['off', 'all', 'one', 'off']);
    h.engine.toggleShuffle();
    expect(h.engine.state.getState().isShuffleEnabled).toBe(true);
    expect(view(h).queue).toEqual(['b', 'c', 'd']);
  });
});

describe('play reports', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('counts playing time across a pause and reports once it adds up to 30 s', () => {
    const h = makeEngine();
    h.engine.playTrack(A, { source: 'Track' });
    vi.advanceTimersByTime(20_000);
    h.engine.togglePlay();
    vi.advanceTimersByTime(60_000);
    expect(h.reports).toEqual([]);
    h.engine.togglePlay();
    vi.advanceTimersByTime(9_750);
    expect(h.reports).toEqual([]);
    vi.advanceTimersByTime(250);
    expect(h.reports).toEqual([{ trackId: 'a', body: { listenMs: 30_000, source: 'Track', completed: false, appVersion: 'web' } }]);
  });

  it('sends one report however often repeat "one" replays the item', () => {
    const h = makeEngine({ repeat: 'one' });
    h.engine.playTrack(A);
    for (let i = 0; i < 4; i += 1) {
      vi.advanceTimersByTime(20_000);
      h.audio.end();
    }
    expect(h.reports).toHaveLength(1);
    expect(h.reports[0]?.body.source).toBe('web_player');
  });

  it('reports the first item of a new session under the new label', () => {
    const h = makeEngine();
    h.engine.playQueue([A, B], { source: 'Old mix' });
    vi.advanceTimersByTime(10_000);
    h.engine.playQueue([C], { source: 'New mix' });
    vi.advanceTimersByTime(30_000);
    expect(h.reports).toEqual([expect.objectContaining({ trackId: 'c', body: expect.objectContaining({ source: 'New mix' }) })]);
  });

  it.each([
    ['an own upload', item('mine', { ownerId: 'listener-1' })],
    ['a catalogue preview', item('apple', { source: 'apple_music', ownerId: null, sourceId: '123' })],
  ])('never reports %s', (_label, song) => {
    const h = makeEngine();
    h.engine.playTrack(song);
    vi.advanceTimersByTime(60_000);
    expect(h.reports).toEqual([]);
  });

  it('sends a failed report again at the next play event of the same load', async () => {
    const h = makeEngine();
    h.failNextReport();
    h.engine.playTrack(A);
    vi.advanceTimersByTime(30_000);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.reports).toHaveLength(1);
    vi.advanceTimersByTime(30_000);
    expect(h.reports).toHaveLength(1);
    h.engine.togglePlay();
    h.engine.togglePlay();
    vi.advanceTimersByTime(250);
    expect(h.reports).toHaveLength(2);
    expect(h.reports[1]?.body.listenMs).toBe(30_250);
  });

  it('loading the same item again starts a fresh count', () => {
    const h = makeEngine({ repeat: 'all' });
    h.engine.playTrack(A);
    vi.advanceTimersByTime(30_000);
    h.audio.end();
    vi.advanceTimersByTime(30_000);
    expect(h.reports.map((r) => r.trackId)).toEqual(['a', 'a']);
  });
});

import { act, render } from '@testing-library/react';
import { createElement, StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPreviewPlayer, usePostPreview, type PreviewElement } from './preview-player.ts';

class FakeAudio implements PreviewElement {
  src = '';
  currentTime = 0;
  duration = Number.NaN;
  preload = '';
  paused = true;
  refuse = false;
  private listeners = new Map<string, Set<() => void>>();
  play() {
    if (this.refuse) return Promise.reject(new Error('NotAllowedError'));
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  load() {}
  removeAttribute(name: string) {
    if (name === 'src') this.src = '';
  }
  addEventListener(type: string, listener: () => void) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: () => void) {
    this.listeners.get(type)?.delete(listener);
  }
  emit(type: string) {
    this.listeners.get(type)?.forEach((listener) => listener());
  }
  /** Plays up to `seconds` as the element would report it. */
  reach(seconds: number) {
    this.currentTime = seconds;
    this.emit('timeupdate');
  }
}

let audio: FakeAudio;
beforeEach(() => {
  vi.useFakeTimers();
  audio = new FakeAudio();
});
afterEach(() => vi.useRealTimers());

function started(url = 'https://p/a.m4a', duration = 40) {
  const player = createPreviewPlayer(audio);
  player.load(url);
  vi.runAllTimers();
  audio.duration = duration;
  return player;
}

describe('post preview player', () => {
  it('starts after the current event, from 0, with preload "auto"', () => {
    const player = createPreviewPlayer(audio);
    audio.currentTime = 12;
    player.load('https://p/a.m4a');
    expect(audio.paused).toBe(true);
    vi.runAllTimers();
    expect([audio.src, audio.currentTime, audio.paused, audio.preload]).toEqual(['https://p/a.m4a', 0, false, 'auto']);
  });

  it('loops the first 30 s of a 40 s preview; the ring is a quarter at 7.5 s', () => {
    const player = started('https://p/a.m4a', 40);
    audio.reach(7.5);
    expect(player.store.getState().progress).toBeCloseTo(0.25);
    audio.reach(30);
    expect(player.store.getState().progress).toBe(1);
    expect(audio.currentTime).toBe(0);
    expect(audio.paused).toBe(false);
  });

  it('a 12 s clip loops at its end with the ring full', () => {
    const player = started('https://p/short.m4a', 12);
    audio.reach(12);
    expect(player.store.getState().progress).toBe(1);
    audio.pause();
    audio.emit('ended');
    expect([audio.currentTime, audio.paused]).toEqual([0, false]);
  });

  it('a hand pause holds through the loop end, and a new post clears it', () => {
    const player = started();
    player.toggle();
    expect(player.store.getState().manualPaused).toBe(true);
    audio.emit('ended');
    expect(audio.paused).toBe(true);
    player.load('https://p/b.m4a');
    expect(player.store.getState().manualPaused).toBe(false);
    vi.runAllTimers();
    expect(audio.paused).toBe(false);
  });

  it('yields to music and to an open sheet, and resumes unless paused by hand', () => {
    const player = started();
    player.setMusicPlaying(true);
    expect(audio.paused).toBe(true);
    player.setMusicPlaying(false);
    expect(audio.paused).toBe(false);
    player.setHeld(true);
    expect(audio.paused).toBe(true);
    player.toggle();
    player.setHeld(false);
    expect(audio.paused).toBe(true);
  });

  it('without a source a toggle does nothing, and a newer load cancels the pending start', () => {
    const player = createPreviewPlayer(audio);
    player.toggle();
    expect(player.store.getState().manualPaused).toBe(false);
    player.load('https://p/a.m4a');
    player.load(null);
    vi.runAllTimers();
    expect([audio.src, audio.paused]).toEqual(['', true]);
  });

  it('lets go of its source when detached, so the web view can drop the element player', () => {
    const player = started('https://p/a.m4a', 40);
    const loads = vi.spyOn(audio, 'load');
    player.detach();
    expect([audio.src, audio.paused]).toEqual(['', true]);
    expect(loads).toHaveBeenCalledTimes(1);
  });

  it('a preview that refuses to play is ignored', async () => {
    audio.refuse = true;
    started();
    await Promise.resolve();
    expect(audio.paused).toBe(true);
  });
});

describe('the page preview hook', () => {
  it('still loops at 30 s after a development mount runs its effects twice', () => {
    const made: FakeAudio[] = [];
    vi.stubGlobal(
      'Audio',
      class extends FakeAudio {
        constructor() {
          super();
          made.push(this);
        }
      },
    );
    try {
      const Probe = () => {
        usePostPreview('p1', 'https://p/a.m4a', false, false);
        return null;
      };
      render(createElement(StrictMode, null, createElement(Probe)));
      act(() => void vi.runAllTimers());
      const element = made.find((a) => a.src !== '')!;
      expect(element.paused).toBe(false);
      element.duration = 40;
      element.reach(30.2);
      expect(element.currentTime).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

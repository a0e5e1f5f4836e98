import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Persisted stores read local storage when their module loads, so each case loads a fresh copy.
async function loadPrefs() {
  vi.resetModules();
  return (await import('./ui-prefs.ts')).useUiPrefs;
}

const KEY = 'velto-ui-preferences';
const stored = () => JSON.parse(localStorage.getItem(KEY) ?? 'null') as unknown;

let errorSpy: ReturnType<typeof vi.spyOn>;
let warnSpy: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errorSpy = vi.spyOn(console, 'error').mockImplementation(() => {});
  warnSpy = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('persisted store', () => {
  it('starts from the defaults and writes exactly the persisted fields at the first change', async () => {
    const prefs = await loadPrefs();
    expect(prefs.getState()).toMatchObject({ defaultVolume: 0.85, shuffle: false, repeat: 'off', preloadTracks: true, showClock: true, hourCycle: '12', layoutLocked: false, messageNotifications: true, layoutEpoch: 0 });
    expect(localStorage.getItem(KEY)).toBeNull();
    prefs.getState().setShuffle(true);
    expect(stored()).toEqual({
      state: { showClock: true, hourCycle: '12', layoutLocked: false, defaultVolume: 0.85, shuffle: true, repeat: 'off', preloadTracks: true, messageNotifications: true },
      version: 0,
    });
  });

  it('restores stored fields over the defaults and keeps the rest and the operations', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { repeat: 'one', hourCycle: '24', layoutEpoch: 7, setShuffle: 'oops' }, version: 0 }));
    const prefs = await loadPrefs();
    expect(prefs.getState()).toMatchObject({ repeat: 'one', hourCycle: '24', shuffle: false, layoutEpoch: 0 });
    prefs.getState().setShuffle(true);
    expect(prefs.getState().shuffle).toBe(true);
  });

  it('ignores stored values of the wrong kind', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { repeat: 'sometimes', defaultVolume: 'loud', hourCycle: 24, showClock: false, messageNotifications: 'no' }, version: 0 }));
    const prefs = await loadPrefs();
    expect(prefs.getState()).toMatchObject({ repeat: 'off', defaultVolume: 0.85, hourCycle: '12', showClock: false, messageNotifications: true });
  });

  it('ignores a record of version 1 with a console error and overwrites it at the next change', async () => {
    localStorage.setItem(KEY, JSON.stringify({ state: { shuffle: true }, version: 1 }));
    const prefs = await loadPrefs();
    expect(prefs.getState().shuffle).toBe(false);
    expect(errorSpy).toHaveBeenCalledWith(expect.stringContaining(KEY));
    prefs.getState().setShowClock(false);
    expect(stored()).toMatchObject({ state: { shuffle: false, showClock: false }, version: 0 });
  });

  it.each(['{not json', '"text"', '[1]', 'null'])('ignores the stored value %s', async (text) => {
    localStorage.setItem(KEY, text);
    const prefs = await loadPrefs();
    expect(prefs.getState().repeat).toBe('off');
  });

  it('keeps working when writes fail, warning with the key at each change', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const prefs = await loadPrefs();
    prefs.getState().setShuffle(true);
    prefs.getState().setRepeat('all');
    expect(prefs.getState()).toMatchObject({ shuffle: true, repeat: 'all' });
    expect(warnSpy).toHaveBeenCalledTimes(2);
    expect(warnSpy.mock.calls[0]?.[0]).toContain(KEY);
  });

  it('works without any local storage', async () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const prefs = await loadPrefs();
    expect(prefs.getState().defaultVolume).toBe(0.85);
    prefs.getState().setDefaultVolume(0.4);
    expect(prefs.getState().defaultVolume).toBe(0.4);
    expect(warnSpy).toHaveBeenCalledWith(expect.stringContaining(KEY), expect.anything());
  });
});

describe('UI preferences', () => {
  it('resetLayout clears the shell layout and moves the epoch, which is never stored', async () => {
    const prefs = await loadPrefs();
    const { writeShellLayout, readShellLayout } = await import('./shell-layout.ts');
    writeShellLayout({ navWidth: 300 });
    prefs.getState().resetLayout();
    expect(readShellLayout()).toEqual({});
    expect(localStorage.getItem('velto-shell-layout')).toBeNull();
    expect(prefs.getState().layoutEpoch).toBe(1);
    expect(stored()).not.toHaveProperty('state.layoutEpoch');
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { readLibraryTab, readShellLayout, writeLibraryTab, writeShellLayout } from './shell-layout.ts';

afterEach(() => vi.restoreAllMocks());

describe('velto-shell-layout', () => {
  it.each([
    ['missing', null, {}],
    ['invalid JSON', '{nav', {}],
    ['not an object', '[1,2]', {}],
    ['a number', '3', {}],
    ['an object', '{"navWidth":240,"sideTopHeight":null}', { navWidth: 240, sideTopHeight: null }],
  ])('reads %s', (_name, text, expected) => {
    if (text !== null) localStorage.setItem('velto-shell-layout', text);
    expect(readShellLayout()).toEqual(expected);
  });

  it('merges a write over what is stored', () => {
    writeShellLayout({ navWidth: 240, playerWidth: 360 });
    writeShellLayout({ playerWidth: 400, sideTopHeight: null });
    expect(JSON.parse(localStorage.getItem('velto-shell-layout') ?? '')).toEqual({ navWidth: 240, playerWidth: 400, sideTopHeight: null });
  });

  it('ignores storage failures', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readShellLayout()).toEqual({});
    expect(() => writeShellLayout({ navWidth: 1 })).not.toThrow();
    expect(readLibraryTab()).toBe('your');
  });
});

describe('velto-library-tab', () => {
  it.each([
    ['apple', 'apple'],
    ['your', 'your'],
    ['Apple', 'your'],
    ['', 'your'],
  ])('stored %j opens on %j', (text, expected) => {
    localStorage.setItem('velto-library-tab', text);
    expect(readLibraryTab()).toBe(expected);
  });

  it('round-trips a write', () => {
    writeLibraryTab('apple');
    expect(readLibraryTab()).toBe('apple');
  });
});

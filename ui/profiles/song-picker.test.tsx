import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { SongPicker } from './song-picker.tsx';

const VELTO = { id: 'v1', name: 'Velto Tune', owner: { username: 'maker' }, music_url: 'https://audio.example/v1.mp3', artwork_url: 'https://art.example/v1.jpg' };
const APPLE = { id: '900', attributes: { name: 'Apple Tune', artistName: 'Apple Artist', artwork: { url: 'https://art.example/{w}x{h}.jpg' } } };

function appleAnswer(...songs: unknown[]) {
  return envelope({ data: { results: { songs: { data: songs } } } });
}

function searches(seen: SeenRequest[]) {
  return seen.filter((r) => r.url.includes('/search')).map((r) => new URL(r.url, 'http://x').searchParams.get('q'));
}

async function type(text: string) {
  fireEvent.change(screen.getByPlaceholderText('Search Velto or Apple Music'), { target: { value: text } });
}

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('song picker search', () => {
  it('does nothing for one character: no request, no "Searching…", no "No tracks found."', async () => {
    const seen = installFakeFetch(() => envelope({ tracks: [] }));
    render(<SongPicker onPick={() => {}} onClose={() => {}} />);
    expect(screen.getByPlaceholderText('Search Velto or Apple Music')).toHaveFocus();
    await type(' a ');
    await wait(1000);
    expect(seen).toHaveLength(0);
    expect(screen.queryByText('Searching…')).toBeNull();
    expect(screen.queryByText('No tracks found.')).toBeNull();
  });

  it('a burst of keys searches once, 240 ms after the last, asking both catalogues', async () => {
    const seen = installFakeFetch((r) => (r.url.includes('/velto/') ? envelope({ tracks: [VELTO] }) : appleAnswer(APPLE)));
    render(<SongPicker onPick={() => {}} onClose={() => {}} />);
    for (const text of ['tu', 'tun', 'tune']) {
      await type(text);
      await wait(100);
    }
    expect(screen.getByText('Searching…')).toBeInTheDocument();
    expect(seen).toHaveLength(0);
    await wait(140);
    expect(searches(seen)).toEqual(['tune', 'tune']);
    const rows = screen.getAllByRole('button', { name: /Tune/ });
    expect(rows.map((row) => row.textContent)).toEqual(['Velto Tunemaker', 'Apple TuneApple Artist']);
    expect(screen.queryByText('Searching…')).toBeNull();
  });

  it('a late answer for an older query never replaces the newer rows', async () => {
    const older = deferred<Response>();
    installFakeFetch((r) => {
      const q = new URL(r.url, 'http://x').searchParams.get('q');
      if (q === 'ab') return r.url.includes('/velto/') ? older.promise : appleAnswer();
      return r.url.includes('/velto/') ? envelope({ tracks: [VELTO] }) : appleAnswer();
    });
    render(<SongPicker onPick={() => {}} onClose={() => {}} />);
    await type('ab');
    await wait(240);
    await type('abc');
    await wait(240);
    expect(screen.getByRole('button', { name: /Velto Tune/ })).toBeInTheDocument();
    older.resolve(envelope({ tracks: [{ ...VELTO, id: 'old', name: 'Old Answer' }] }));
    await wait(0);
    expect(screen.queryByText('Old Answer')).toBeNull();
    expect(screen.getByRole('button', { name: /Velto Tune/ })).toBeInTheDocument();
  });

  it('an Apple search failure counts as no songs; both empty shows "No tracks found."', async () => {
    let veltoTracks: unknown[] = [VELTO];
    installFakeFetch((r) => (r.url.includes('/velto/') ? envelope({ songs: veltoTracks }) : failure(502, 'UPSTREAM', 'Apple down')));
    render(<SongPicker onPick={() => {}} onClose={() => {}} />);
    await type('tune');
    await wait(240);
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
    veltoTracks = [];
    await type('tunes');
    await wait(240);
    expect(screen.getByText('No tracks found.')).toBeInTheDocument();
  });
});

describe('picking', () => {
  it('resolves an Apple song through the service and yields the service record', async () => {
    const seen = installFakeFetch((r) => {
      if (r.url.includes('/apple/songs/')) {
        return envelope({ track: { id: 'cs9', name: 'Resolved', preview_url: 'https://p.example/9.m4a', artwork_url: null, source_id: '900' }, artist: null });
      }
      return r.url.includes('/velto/') ? envelope({ tracks: [] }) : appleAnswer(APPLE);
    });
    const onPick = vi.fn();
    render(<SongPicker onPick={onPick} onClose={() => {}} />);
    await type('apple');
    await wait(240);
    fireEvent.click(screen.getByRole('button', { name: /Apple Tune/ }));
    await wait(0);
    expect(seen.at(-1)?.url).toBe('/api/music/apple/songs/900');
    expect(onPick).toHaveBeenCalledWith({
      id: 'cs9',
      name: 'Resolved',
      preview_url: 'https://p.example/9.m4a',
      artwork_url: 'https://art.example/120x120.jpg',
      source: 'apple_music',
      source_id: '900',
      artist: { name: 'Apple Artist' },
    });
  });

  it.each([
    ['the service refuses', () => failure(404, 'MUSIC_SONG_NOT_FOUND', 'Song not found'), 'Song not found'],
    ['the connection drops', () => Promise.reject(new TypeError('Failed to fetch')), 'Couldnt pick track'],
    ['an answer without a track', () => envelope({}), 'Couldnt pick track'],
  ])('a failed resolve (%s) keeps the sheet open with its text', async (_name, resolve, text) => {
    installFakeFetch((r) => (r.url.includes('/apple/songs/') ? resolve() : r.url.includes('/velto/') ? envelope({ tracks: [] }) : appleAnswer(APPLE)));
    const onPick = vi.fn();
    render(<SongPicker onPick={onPick} onClose={() => {}} />);
    await type('apple');
    await wait(240);
    const row = screen.getByRole('button', { name: /Apple Tune/ });
    fireEvent.click(row);
    await wait(0);
    expect(onPick).not.toHaveBeenCalled();
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(row).toBeEnabled();
  });

  it('a service track yields its own fields without another request', async () => {
    const seen = installFakeFetch((r) => (r.url.includes('/velto/') ? envelope({ tracks: [VELTO] }) : appleAnswer()));
    const onPick = vi.fn();
    render(<SongPicker onPick={onPick} onClose={() => {}} />);
    await type('velto');
    await wait(240);
    const before = seen.length;
    fireEvent.click(screen.getByRole('button', { name: /Velto Tune/ }));
    await wait(0);
    expect(seen).toHaveLength(before);
    expect(onPick).toHaveBeenCalledWith({
      id: 'v1',
      name: 'Velto Tune',
      preview_url: 'https://audio.example/v1.mp3',
      artwork_url: 'https://art.example/v1.jpg',
      source: 'velto',
      artist: { name: 'maker' },
    });
  });
});

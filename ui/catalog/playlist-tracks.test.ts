import { describe, expect, it } from 'vitest';
import { distanceToBox, nearestWithin, playableList, primaryArtist, startIndexOf } from './playlist-tracks.ts';
import type { PlaylistDetail } from './playlist-store.ts';
import { playlistRowLine, trackCountText } from './playlist-texts.ts';

const row = (top: number) => ({ left: 0, right: 400, top, bottom: top + 60 });

describe('warm-up reach', () => {
  it.each([
    ['inside a row', 200, 30, 0],
    ['95 px below the last row', 200, 60 + 60 + 95, 1],
    ['97 px below the last row', 200, 60 + 60 + 97, -1],
    ['beside the first row, diagonally out of reach', 470, -70, -1],
  ])('%s', (_name, x, y, expected) => {
    expect(nearestWithin(x, y, [row(0), row(60)])).toBe(expected);
  });

  it('measures to the nearest edge point', () => {
    expect(distanceToBox(403, 64, row(0))).toBe(5);
  });
});

describe('playing', () => {
  const detail = {
    id: 'p',
    name: 'P',
    owner: { display_name: 'Owner' },
    items: [
      { id: 'i1', track: { id: 'a', name: 'A', music_url: 'https://x/a.m4a', artwork_url: 'https://art/{w}x{h}.jpg' } },
      { id: 'i2', track: null },
      { id: 'i3', track: { id: 'b', name: 'B', music_url: '' } },
      { id: 'i4', track: { id: 'a', name: 'A', music_url: 'https://x/a.m4a' } },
    ],
  } as unknown as PlaylistDetail;

  it('lists playable tracks in order with the 300 px artwork, and a repeated track starts at its first occurrence', () => {
    const list = playableList(detail);
    expect(list.map((i) => i.id)).toEqual(['a', 'a']);
    expect(list[0]?.artworkUrl).toBe('https://art/300x300.jpg');
    expect(list[0]?.artistName).toBe('Owner');
    expect(startIndexOf(list, 'a')).toBe(0);
  });

  it.each([
    ['the primary artist', [{ artist: { username: 'x' } }, { artist: { display_name: 'Y' }, is_primary: true }], 'Y'],
    ['else the first', [{ artist: { username: 'x' } }], 'x'],
    ['without artists, the owner', [], 'Owner'],
  ])('row artist: %s', (_name, artists, expected) => {
    expect(primaryArtist({ id: 't', artists } as never, { display_name: 'Owner' })).toBe(expected);
  });
});

describe('texts', () => {
  it.each([
    [{ track_count: 1 }, 'Playlist · 1 tracks'],
    [{ item_count: 4 }, 'Playlist · 4 tracks'],
    [{}, 'Playlist'],
  ])('row line of %j', (playlist, text) => {
    expect(playlistRowLine(playlist)).toBe(text);
  });

  it.each([
    [1, '1 track'],
    [0, '0 tracks'],
    [12, '12 tracks'],
  ])('count %i reads %s', (count, text) => {
    expect(trackCountText(count)).toBe(text);
  });
});

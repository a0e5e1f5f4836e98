import { readVeltoTrack } from './catalog-read.ts';
import { describe, expect, it } from 'vitest';
import { distanceToBox, nearestInColumn, nearestWithin, playableList, primaryArtist, startIndexOf } from './playlist-tracks.ts';
import type { PlaylistDetail } from './playlist-store.ts';
import { trackCountText } from './music-records.ts';
import { playlistRowLine } from './playlist-texts.ts';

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

describe('warm-up reach over a long column', () => {
  // 200 rows of 60 px; row 101 carries no audio (ineligible).
  const rows = Array.from({ length: 200 }, (_, i) => row(i * 60));
  const eligible = (i: number) => i !== 101;

  it.each([
    ['inside row 100', 200, 100 * 60 + 30, 100],
    ['inside the ineligible row, the nearer eligible neighbour', 200, 101 * 60 + 20, 100],
    ['inside the ineligible row, nearer the next one', 200, 101 * 60 + 50, 102],
    ['95 px below the last row', 200, 200 * 60 + 95, 199],
    ['97 px below the last row', 200, 200 * 60 + 97, -1],
    ['95 px above the first row', 200, -95, 0],
    ['beside a middle row, out of reach', 600, 50 * 60 + 30, -1],
    ['beside a middle row, within reach', 450, 50 * 60 + 30, 50],
  ])('%s', (_name, x, y, expected) => {
    expect(nearestInColumn(x, y, rows.length, (i) => rows[i]!, eligible)).toBe(expected);
  });

  it('finds what a scan of every row finds while the pointer moves along the column', () => {
    for (let y = -120; y < 200 * 60 + 120; y += 17) {
      for (const x of [-100, 0, 200, 480]) {
        const scanned = nearestWithin(x, y, rows.map((box, i) => (eligible(i) ? box : { left: 1e9, right: 1e9, top: 1e9, bottom: 1e9 })));
        expect(nearestInColumn(x, y, rows.length, (i) => rows[i]!, eligible)).toBe(scanned);
      }
    }
  });

  it('measures only the rows near the point', () => {
    let measured = 0;
    nearestInColumn(200, 100 * 60 + 30, rows.length, (i) => {
      measured += 1;
      return rows[i]!;
    });
    expect(measured).toBeLessThan(20);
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
    expect(primaryArtist(readVeltoTrack({ id: 't', artists })!, { display_name: 'Owner' })).toBe(expected);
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
  ])('a playlist page count %i reads %s', (count, text) => {
    expect(trackCountText(count, 'singular')).toBe(text);
  });
});

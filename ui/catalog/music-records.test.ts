import { describe, expect, it } from 'vitest';
import {
  albumRoute,
  appleMusicSongUrl,
  artistRoute,
  catalogSource,
  creditedArtistLine,
  isOutsideSource,
  releaseRoute,
  trackCountText,
  trackRoute,
  type VeltoTrack,
} from './music-records.ts';

describe('creditedArtistLine', () => {
  it.each<[string, Omit<VeltoTrack, 'id'>, string | null]>([
    [
      'joins credits, falling back to the username of an artist without a display name',
      { credits: [{ artist: { display_name: 'A', username: 'a' } }, { artist: { display_name: '', username: ' b ' } }] },
      'A, b',
    ],
    [
      'drops credits without an artist and empty names',
      { credits: [{ artist: null }, { artist: { display_name: '  ', username: '' } }, { artist: { display_name: 'C' } }] },
      'C',
    ],
    [
      'uses artists when credits are absent',
      { artists: [{ artist: { display_name: 'Primary' }, is_primary: true }, { artist: { username: 'feat' }, is_primary: false }] },
      'Primary, feat',
    ],
    [
      'prefers credits over artists when both are present',
      { credits: [{ artist: { display_name: 'Credit' } }], artists: [{ artist: { display_name: 'Artist' } }] },
      'Credit',
    ],
    ['falls back to the owner username', { owner: { username: ' owner ' } }, 'owner'],
    ['prefers the owner display name', { owner: { username: 'owner', display_name: 'Owner Name' }, credits: [] }, 'Owner Name'],
    ['reads an embedded owner_username', { owner_username: 'poster' }, 'poster'],
    ['has no line without any name', { owner: { display_name: ' ', username: '' } }, null],
  ])('%s', (_label, fields, expected) => {
    expect(creditedArtistLine({ id: 't1', ...fields })).toBe(expected);
  });
});

describe('trackRoute', () => {
  it.each<[string, string | null | undefined, string | null | undefined, string]>([
    ['42', 'velto', null, '/tracks/42'],
    ['42', undefined, undefined, '/tracks/42'],
    ['a/b', 'velto', 'ignored', '/tracks/a%2Fb'],
    ['svc-1', 'spotify', 'x y', '/tracks/apple/x%20y'],
    ['svc-1', 'deezer', null, '/tracks/apple/svc-1'],
    ['svc-1', 'apple_music', '1440857781', '/tracks/apple/1440857781'],
  ])('id %s, source %s, outside id %s opens %s', (id, source, sourceId, expected) => {
    expect(trackRoute(id, source, sourceId)).toBe(expected);
  });
});

describe('source kinds', () => {
  it('tells outside sources apart and reads a missing catalogue source as Apple Music', () => {
    expect(['velto', 'apple_music', 'spotify', 'deezer', 'other', null].map(isOutsideSource)).toEqual([false, true, true, true, false, false]);
    expect(catalogSource({})).toBe('apple_music');
    expect(catalogSource({ source: 'deezer' })).toBe('deezer');
  });

  it('links the Apple Music web catalogue with an encoded song id', () => {
    expect(appleMusicSongUrl('12 3')).toBe('https://music.apple.com/us/song/12%203');
  });
});

describe('album, artist and release routes', () => {
  it.each([
    ['an album with a source id holding a space', albumRoute({ id: 'svc-a', source_id: '14 40' }), '/albums/apple/14%2040'],
    ['an album without a source id', albumRoute({ id: 'svc/a', source_id: null }), '/albums/apple/svc%2Fa'],
    ['an artist with a source id', artistRoute({ id: 'svc-b', source_id: 'x y' }), '/artists/apple/x%20y'],
    ['an artist with an empty source id', artistRoute({ id: 'svc-b', source_id: '' }), '/artists/apple/svc-b'],
    ['a release', releaseRoute('r/1'), '/albums/velto/r%2F1'],
  ])('%s', (_label, route, expected) => {
    expect(route).toBe(expected);
  });
});

describe('trackCountText', () => {
  it.each<[unknown, number, string]>([
    [7, 2, '7 tracks'],
    [0, 3, '3 tracks'],
    [undefined, 1, '1 tracks'],
    ['7', 2, '2 tracks'],
    [Number.NaN, 4, '4 tracks'],
  ])('track_count %s with %s songs held reads %s', (count, held, expected) => {
    expect(trackCountText(count, held)).toBe(expected);
  });
});

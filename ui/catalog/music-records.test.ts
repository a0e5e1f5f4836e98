import { describe, expect, it } from 'vitest';
import { albumRoute, artistRoute, catalogSource, creditedArtistLine, recordTrackCount, releaseRoute, trackCountText } from './music-records.ts';
import { readVeltoTrack } from './catalog-read.ts';

describe('creditedArtistLine', () => {
  it.each<[string, Record<string, unknown>, string | null]>([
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
    expect(creditedArtistLine(readVeltoTrack({ id: 't1', ...fields })!)).toBe(expected);
  });
});

describe('source kinds', () => {
  it('reads a missing catalogue source as Apple Music', () => {
    expect(catalogSource({})).toBe('apple_music');
    expect(catalogSource({ source: 'deezer' })).toBe('deezer');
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

describe('album and release counts', () => {
  it.each<[unknown, number, string]>([
    [7, 2, '7 tracks'],
    [0, 3, '3 tracks'],
    [undefined, 1, '1 tracks'],
    ['7', 2, '2 tracks'],
    [Number.NaN, 4, '4 tracks'],
  ])('track_count %s with %s songs held reads %s', (count, held, expected) => {
    expect(trackCountText(recordTrackCount(count, held), 'plural')).toBe(expected);
  });
});

describe('trackCountText', () => {
  it.each<[number, 'plural' | 'singular', string]>([
    [1, 'plural', '1 tracks'],
    [1, 'singular', '1 track'],
    [0, 'singular', '0 tracks'],
    [12, 'singular', '12 tracks'],
    [12, 'plural', '12 tracks'],
  ])('%i with the %s wording reads %s', (count, wording, expected) => {
    expect(trackCountText(count, wording)).toBe(expected);
  });
});

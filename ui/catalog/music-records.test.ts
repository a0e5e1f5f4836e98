import { describe, expect, it } from 'vitest';
import { catalogSource, creditedArtistLine, type VeltoTrack } from './music-records.ts';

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

describe('source kinds', () => {
  it('reads a missing catalogue source as Apple Music', () => {
    expect(catalogSource({})).toBe('apple_music');
    expect(catalogSource({ source: 'deezer' })).toBe('deezer');
  });
});

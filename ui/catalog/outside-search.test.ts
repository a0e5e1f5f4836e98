import { describe, expect, it } from 'vitest';
import { readOutsideResults } from './outside-search.ts';

const answer = (songs: unknown) => ({ data: { results: { songs: { data: songs } } } });

describe('outside catalogue search answer', () => {
  it.each<[string, unknown, unknown[]]>([
    ['a whole resource', [{ id: '1', attributes: { name: 'S', artistName: 'A', artwork: { url: 'https://x/{w}x{h}.jpg' } } }], [{ id: '1', name: 'S', artistName: 'A', artworkUrl: 'https://x/{w}x{h}.jpg' }]],
    ['no attributes', [{ id: '2' }], [{ id: '2', name: null, artistName: null, artworkUrl: null }]],
    ['attributes of the wrong type', [{ id: 3, attributes: { name: 5, artistName: {}, artwork: 'u' } }], [{ id: '3', name: null, artistName: null, artworkUrl: null }]],
    ['entries without an id or not objects', [{ attributes: { name: 'x' } }, { id: '' }, 'junk', null], []],
    ['a list that is not a list', {}, []],
  ])('%s', (_label, songs, expected) => {
    const results = readOutsideResults(answer(songs));
    expect(results.songs).toEqual(expected);
    expect(results.albums).toEqual([]);
    expect(results.artists).toEqual([]);
  });

  it.each([[null], ['x'], [{ data: [] }], [{ data: { results: 'none' } }]])('reads %j as no results', (value) => {
    expect(readOutsideResults(value)).toEqual({ songs: [], albums: [], artists: [] });
  });
});

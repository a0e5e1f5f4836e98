import { describe, expect, it } from 'vitest';
import { readCatalogAlbum, readCatalogArtist, readCatalogSong, readVeltoTrack } from './catalog-read.ts';
import { readPlaylistDetail, readPlaylistSummary } from './playlist-store.ts';

// Each row: a field sent malformed, and what the record holds for it. Every record keeps every field.
describe('velto track normaliser', () => {
  const base = { id: 't1', name: 'Song' };
  it.each<[string, Record<string, unknown>, Partial<Record<string, unknown>>]>([
    ['a numeric id becomes text', { id: 7 }, { id: '7' }],
    ['a name that is an object is dropped', { name: { en: 'x' } }, { name: null }],
    ['a post title is read as the name', { name: undefined, title: 'Posted' }, { name: 'Posted' }],
    ['a duration in text is dropped', { duration_ms: '200' }, { duration_ms: null }],
    ['has_lyrics other than true is false', { has_lyrics: 'yes' }, { has_lyrics: false }],
    ['a negative like count is dropped', { like_count: -1 }, { like_count: null }],
    ['an owner that is text is dropped', { owner: 'nia' }, { owner: null }],
    ['owner_username becomes the owner', { owner_username: 'nia' }, { owner: { id: null, display_name: null, username: 'nia' } }],
    ['owner_id falls back to the owner record', { owner: { id: 'u1', username: 'n' } }, { owner_id: 'u1' }],
    ['credits that are not a list are null', { credits: 'A' }, { credits: null }],
    [
      'credit entries that are not objects are left out',
      { artists: [null, { artist: { display_name: 5, username: 'a' }, is_primary: 1 }] },
      { artists: [{ artist: { display_name: null, username: 'a' }, is_primary: false, display_name: null, username: null }] },
    ],
  ])('%s', (_label, fields, expected) => {
    const track = readVeltoTrack({ ...base, ...fields });
    expect(track).toMatchObject(expected);
    expect(Object.keys(track!).sort()).toEqual(Object.keys(readVeltoTrack(base)!).sort());
    expect(track).not.toHaveProperty('title');
    expect(track).not.toHaveProperty('owner_username');
  });

  it.each([[{}], [{ id: '' }], [{ id: null }], [{ id: {} }]])('refuses a track without an id: %j', (fields) => {
    expect(readVeltoTrack(fields)).toBeNull();
  });
});

describe('catalogue song, album and artist normalisers', () => {
  it.each<[string, () => unknown, Record<string, unknown>]>([
    ['a song keeps text only', () => readCatalogSong({ id: 's', name: 3, preview_url: {}, source_id: 144 }), { name: null, preview_url: null, source_id: '144' }],
    ['a song artist without a text name', () => readCatalogSong({ id: 's', artist: { name: [] } }), { artist: { name: null } }],
    ['a song artist that is not an object', () => readCatalogSong({ id: 's', artist: 'Sade' }), { artist: null }],
    ['an album track count in text is dropped', () => readCatalogAlbum({ id: 'a', track_count: '9' }), { track_count: null }],
    ['an album with only an outside id is kept', () => readCatalogAlbum({ source_id: '55' }), { id: '', source_id: '55' }],
    ['an artist discography flag that is not a boolean', () => readCatalogArtist({ id: 'r', has_full_discography: 'no' }), { has_full_discography: null }],
  ])('%s', (_label, read, expected) => {
    expect(read()).toMatchObject(expected);
  });

  it.each([
    ['song', () => readCatalogSong({ name: 'x' })],
    ['album', () => readCatalogAlbum({ name: 'x' })],
    ['artist', () => readCatalogArtist({ name: 'x' })],
  ])('refuses a %s without any id', (_label, read) => {
    expect(read()).toBeNull();
  });
});

describe('playlist normaliser', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['a missing name reads as empty', { name: null }, { name: '' }],
    ['an unknown visibility is null', { visibility: 'secret' }, { visibility: null }],
    ['a count in text is read', { track_count: '4' }, { track_count: 4 }],
    ['a negative count is null', { item_count: -2 }, { item_count: null }],
    ['an owner that is a list is null', { owner: ['a'] }, { owner: null }],
    ['owner names that are not text are null', { owner: { username: 'a', display_name: 1 } }, { owner: { username: 'a', display_name: null, avatar_url: null } }],
  ])('%s', (_label, fields, expected) => {
    expect(readPlaylistSummary({ id: 'p1', name: 'List', ...fields })).toMatchObject(expected);
  });

  it('reads every item track through the track normaliser and drops items without an id', () => {
    const detail = readPlaylistDetail({
      playlist: { id: 'p1', name: 'L', owner_id: 9, items: [{ id: 'i1', track: { id: 't1', title: 'T' } }, { id: 'i2', track: 'gone' }, { track: { id: 't3' } }, 5] },
    });
    expect(detail.owner_id).toBe('9');
    expect(detail.items.map((item) => [item.id, item.track?.name ?? null])).toEqual([
      ['i1', 'T'],
      ['i2', null],
    ]);
    expect(detail.pagination).toEqual({ hasMore: false, nextCursor: null });
  });
});

import { describe, expect, it } from 'vitest';
import {
  discoverArtistLine,
  outsideLink,
  playlistSubtitle,
  readDiscover,
  readSearch,
  readSuggestions,
  resultGroups,
  suggestionAction,
  suggestionLabel,
  type PlaylistTile,
} from './discover-model.ts';
import { readVeltoTrack } from './catalog-read.ts';

describe('discover artist line', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['nested artists, username fallback', { artists: [{ artist: { display_name: 'A' } }, { artist: { display_name: ' ', username: 'b' } }] }, 'A, b'],
    ['the element’s own names without an artist', { artists: [{ display_name: 'Own' }, { username: ' user ' }] }, 'Own, user'],
    ['blanks dropped, owner fallback', { artists: [{ artist: { display_name: '  ' } }], owner: { display_name: '', username: 'owner' } }, 'owner'],
    ['credits are not read', { credits: [{ artist: { display_name: 'Credit' } }], owner: { display_name: 'Owner' } }, 'Owner'],
    ['nothing at all', {}, ''],
  ])('%s', (_label, fields, expected) => {
    expect(discoverArtistLine(readVeltoTrack({ id: 't', ...fields })!)).toBe(expected);
  });
});

describe('labels and subtitles', () => {
  it.each([
    ['velto_track', 'Velto Song'],
    ['track', 'Song'],
    ['album', 'Album'],
    ['artist', 'Artist'],
    ['playlist', 'Playlist'],
    ['profile', 'Profile'],
    ['badge', 'Badge'],
    ['music_video_clip', 'music video clip'],
    ['', ''],
    ['constructor', 'constructor'],
  ])('type %s reads %s', (type, label) => {
    expect(suggestionLabel(type)).toBe(label);
  });

  it('labels a suggestion whose type is not text with nothing, and opening it searches its title', () => {
    const [suggestion] = readSuggestions({ suggestions: [{ type: 7, title: 'Verified' }] });
    expect(suggestion?.type).toBe('');
    expect(suggestionLabel(suggestion!.type)).toBe('');
    expect(suggestionAction(suggestion!)).toEqual({ search: 'Verified' });
  });

  it.each<[Partial<PlaylistTile>, string]>([
    [{ owner: { display_name: 'Nia', username: 'nia' } }, 'Nia'],
    [{ owner: { display_name: null, username: 'nia' } }, 'nia'],
    [{ track_count: null }, 'Playlist'],
    [{ track_count: 1 }, '1 track'],
    [{ track_count: 0 }, '0 tracks'],
    [{ track_count: 12 }, '12 tracks'],
  ])('playlist tile %j reads %s', (fields, expected) => {
    expect(playlistSubtitle({ id: 'p', name: 'x', image_url: null, track_count: null, owner: null, ...fields })).toBe(expected);
  });
});

describe('opening a suggestion', () => {
  const suggestion = (type: string, fields: Record<string, unknown> = {}) => readSuggestions({ suggestions: [{ type, id: 'i 1', title: 'Title', ...fields }] })[0]!;
  it.each([
    ['playlist', suggestion('playlist'), { open: '/library/playlists/i%201' }],
    ['velto_track', suggestion('velto_track'), { open: '/tracks/i%201' }],
    ['track with payload', suggestion('track', { payload: { source: 'spotify', source_id: 'sp 9' } }), { open: '/tracks/apple/sp%209' }],
    ['track without payload', suggestion('track'), { open: '/tracks/apple/i%201' }],
    ['profile with username', suggestion('profile', { title: '@other', payload: { username: 'nia' } }), { open: '/u/nia' }],
    ['profile titled "@…" without username', suggestion('profile', { title: '@kofi' }), { open: '/u/kofi' }],
    ['profile with neither', suggestion('profile', { title: '@' }), null],
    ['album with source id', suggestion('album', { payload: { source_id: 'al 1' } }), { open: '/albums/apple/al%201' }],
    ['album without source id', suggestion('album'), { open: '/albums/apple/i%201' }],
    ['artist', suggestion('artist', { payload: { source_id: 'ar1' } }), { open: '/artists/apple/ar1' }],
    ['badge', suggestion('badge', { title: 'Verified' }), { search: 'Verified' }],
    ['velto_track without id', suggestion('velto_track', { id: '' }), null],
  ])('%s', (_label, given, expected) => {
    expect(suggestionAction(given)).toEqual(expected);
  });
});

describe('reading answers', () => {
  it('counts sections that are not lists as empty and leaves out elements that are not objects or lack an id', () => {
    const sections = readDiscover({ sections: { forYou: 'x', trendingVeltoTracks: [null, 3, { name: 'no id' }, { id: 't1' }], featuredPlaylists: {} } });
    expect(sections.forYou).toEqual([]);
    expect(sections.trendingVeltoTracks.map((t) => t.id)).toEqual(['t1']);
    expect(sections.featuredPlaylists).toEqual([]);
    expect(sections.artistSpotlight).toBeNull();
    expect(readDiscover(null).popularProfiles).toEqual([]);
  });

  it.each([
    ['https://music.example/artist/1', 'https://music.example/artist/1'],
    ['http://x.test/', 'http://x.test/'],
    ['javascript:alert(1)', null],
    ['data:text/html,hi', null],
    ['/relative', null],
    ['not a url', null],
    [42, null],
  ])('spotlight link %s opens %s', (link, expected) => {
    expect(outsideLink(link)).toBe(expected);
    expect(readDiscover({ sections: { artistSpotlight: { name: 'A', link } } }).artistSpotlight?.link).toBe(expected);
  });

  it('groups results in order, skipping empty ones, and opens what each row names', () => {
    const answer = readSearch(
      {
        results: {
          playlists: [{ id: 'p1', name: 'Mix' }],
          albums: [{ id: 'svc-al', name: 'Alb', artist: { name: 'Nova' } }],
          tracks: [{ id: 'svc-s', name: 'Song', source: 'deezer', source_id: 'dz 1' }],
          veltoTracks: [{ id: 'v1', name: 'Mine' }],
          artists: [{ id: 'svc-ar', source: 'apple_music', source_id: 'ar1', name: 'Nova' }, { id: 'svc-x', source: 'spotify', name: 'Other' }],
          profiles: [{ id: 'u1', username: 'nia' }, { id: 'u2' }],
        },
      },
      'typed',
    );
    expect(answer.query).toBe('typed');
    expect(resultGroups(answer.results).map((group) => [group.title, group.rows.map((row) => [row.title, row.subtitle, row.path])])).toEqual([
      ['Profiles', [['nia', '@nia', '/u/nia']]],
      ['Artists', [['Nova', 'Apple Music', '/artists/apple/ar1'], ['Other', 'Artist', '/artists/apple/svc-x']]],
      ['Velto Songs', [['Mine', 'Velto', '/tracks/v1']]],
      ['Songs', [['Song', 'Song', '/tracks/apple/dz%201']]],
      ['Albums', [['Alb', 'Nova', '/albums/apple/svc-al']]],
      ['Playlists', [['Mix', 'Playlist', '/library/playlists/p1']]],
    ]);
    expect(resultGroups(readSearch({ query: 'q', results: { profiles: 'nope' } }, 'x').results)).toEqual([]);
  });
});

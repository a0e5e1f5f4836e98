import { matchPath } from 'react-router';
import { describe, expect, it } from 'vitest';
import { appleMusicSongUrl, isOutsideSource, paths, patternOf, songPath, type PathKey } from './paths.ts';

const HOSTILE_IDS = ['plain_1', 'a/b', '../settings', 'x?tab=1', 'x#top', '100%', 'two words', 'ñandú', '%2F', ':trackId'];

const withId = (Object.keys(paths) as PathKey[]).filter((key) => typeof paths[key] === 'function');

describe('paths', () => {
  it.each([
    ['track', 't_1', '/tracks/t_1'],
    ['appleTrack', '1440857781', '/tracks/apple/1440857781'],
    ['trackComments', 't_1', '/tracks/t_1/comments'],
    ['trackLyrics', 't_1', '/tracks/t_1/lyrics'],
    ['appleAlbum', '55', '/albums/apple/55'],
    ['veltoRelease', 'r_1', '/albums/velto/r_1'],
    ['appleArtist', '9', '/artists/apple/9'],
    ['playlist', 'pl_1', '/library/playlists/pl_1'],
    ['playlistAdd', 'pl_1', '/library/playlists/pl_1/add'],
    ['post', 'p_1', '/p/p_1'],
    ['user', 'nova', '/u/nova'],
    ['userConnections', 'nova', '/u/nova/connections'],
    ['conversation', 'c_9', '/inbox/c_9'],
    ['track', 'a/b', '/tracks/a%2Fb'],
    ['user', '../settings', '/u/..%2Fsettings'],
    ['post', 'x?tab=1#top', '/p/x%3Ftab%3D1%23top'],
    ['trackComments', 'two words', '/tracks/two%20words/comments'],
  ] as const)('%s(%j) is %s', (key, id, expected) => {
    expect(paths[key](id)).toBe(expected);
  });

  it.each(withId.flatMap((key) => HOSTILE_IDS.map((id) => [key, id] as const)))('%s keeps the id %j inside its own segment', (key, id) => {
    const built = (paths[key] as (id: string) => string)(id);
    const match = matchPath(patternOf(key), built);
    expect(match?.pathname).toBe(built);
    // The router hands screens the decoded segment.
    expect(Object.values(match?.params ?? {}).map((value) => decodeURIComponent(value ?? ''))).toEqual([id]);
    expect(built).not.toMatch(/[?#]/);
  });

  it('has the fixed paths of the signed-in areas', () => {
    expect([paths.me, paths.meEdit, paths.meConnections, paths.inbox, paths.newMessage, paths.messageRequests]).toEqual([
      '/me',
      '/me/edit',
      '/me/connections',
      '/inbox',
      '/inbox/new',
      '/inbox/requests',
    ]);
  });
});

describe('songPath', () => {
  it.each<[string, string | null | undefined, string | null | undefined, string]>([
    ['42', 'velto', null, '/tracks/42'],
    ['42', undefined, undefined, '/tracks/42'],
    ['a/b', 'velto', 'ignored', '/tracks/a%2Fb'],
    ['svc-1', 'spotify', 'x y', '/tracks/apple/x%20y'],
    ['svc-1', 'deezer', null, '/tracks/apple/svc-1'],
    ['svc-1', 'apple_music', '1440857781', '/tracks/apple/1440857781'],
  ])('id %s, source %s, outside id %s opens %s', (id, source, sourceId, expected) => {
    expect(songPath(id, source, sourceId)).toBe(expected);
  });
});

describe('outside sources', () => {
  it('tells outside sources apart', () => {
    expect(['velto', 'apple_music', 'spotify', 'deezer', 'other', null].map(isOutsideSource)).toEqual([false, true, true, true, false, false]);
  });

  it('links the Apple Music web catalogue with an encoded song id', () => {
    expect(appleMusicSongUrl('12 3')).toBe('https://music.apple.com/us/song/12%203');
    expect(appleMusicSongUrl('a/../b')).toBe('https://music.apple.com/us/song/a%2F..%2Fb');
  });
});

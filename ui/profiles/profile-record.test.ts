import { describe, expect, it } from 'vitest';
import { normaliseProfile, readUserProfileAnswer } from './profile-record.ts';

const TEXT_FIELDS = [
  'display_name',
  'avatar_url',
  'bio',
  'location_name',
  'profile_type',
  'type_updated_at',
  'allow_messages_from',
  'spotify_account',
  'instagram_handle',
  'tiktok_handle',
] as const;

const textsOf = (value: unknown) => Object.fromEntries(TEXT_FIELDS.map((field) => [field, value]));

const EMPTY = {
  id: 'u1',
  username: null,
  ...textsOf(null),
  is_private: false,
  allow_group_invites: null,
  profile_song: null,
  profile_song_id: null,
  badges: [],
  followers_count: null,
  following_count: null,
};

describe('profile normaliser', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['nothing but an id: every field present, absent ones null', {}, {}],
    ['a numeric id is its decimal text', { id: 42 }, { id: '42' }],
    ['text fields holding an object', textsOf({ text: 'x' }), {}],
    ['text fields holding a list', textsOf(['a']), {}],
    ['text fields holding a boolean', textsOf(true), {}],
    ['text fields holding a number', textsOf(42), textsOf('42')],
    ['text fields kept as sent', textsOf(' Ada '), textsOf(' Ada ')],
    ['a blank username', { username: '  ' }, {}],
    ['a username that is not text', { username: ['x'] }, {}],
    ['is_private not a boolean', { is_private: 'yes' }, {}],
    ['allow_group_invites false stays false', { allow_group_invites: false }, { allow_group_invites: false }],
    ['allow_group_invites not a boolean', { allow_group_invites: 'no' }, {}],
    ['counts as numeric text, fractions and negatives', { followers_count: '13', following_count: -2 }, { followers_count: 13 }],
    ['counts that are not numbers', { followers_count: 'many', following_count: { n: 1 } }, {}],
    ['a profile song without an id', { profile_song: { name: 'Song' } }, {}],
    ['a profile song given as a list', { profile_song: [{ id: 's1' }] }, {}],
    [
      'a profile song with malformed fields',
      { profile_song: { id: 7, name: { a: 1 }, artwork_url: 5, source: null, source_id: ['x'], artist: { name: '  ' } } },
      { profile_song: { id: '7', name: null, artwork_url: '5', source: null, source_id: null, artist: null } },
    ],
    [
      'a profile song with an artist name',
      { profile_song: { id: 's1', name: 'Song', artist: { name: 'Ada' } } },
      { profile_song: { id: 's1', name: 'Song', artwork_url: null, source: null, source_id: null, artist: { name: 'Ada' } } },
    ],
    ['badges not a list', { badges: { not: 'a list' } }, {}],
    [
      'badges without an id, without a badge, or not objects are left out',
      { badges: [{ index: 1, badge: { id: { no: 1 }, text: 'x' } }, { index: 2 }, 'junk', { index: 'first', badge: { id: 'b', text: 9 } }] },
      { badges: [{ index: null, badge: { id: 'b', text: '9', color_hex: null } }] },
    ],
    [
      'a badge colour sent as colorHex arrives as color_hex',
      { badges: [{ index: 0, badge: { id: 'a', text: 'A', colorHex: '#F59E0B' } }, { index: 1, badge: { id: 'b', text: 'B', color_hex: '', colorHex: '00ff00' } }] },
      {
        badges: [
          { index: 0, badge: { id: 'a', text: 'A', color_hex: '#F59E0B' } },
          { index: 1, badge: { id: 'b', text: 'B', color_hex: '00ff00' } },
        ],
      },
    ],
  ])('%s', (_name, sent, changed) => {
    expect(normaliseProfile({ id: 'u1', ...sent })).toEqual({ ...EMPTY, ...changed });
  });

  it.each([
    ['no id', { username: 'ada' }],
    ['an empty id', { id: '' }],
    ['an object id', { id: { v: 1 } }],
    ['a list', [{ id: 'u1' }]],
    ['a text', 'u1'],
    ['null', null],
  ])('a record with %s is no profile', (_name, value) => {
    expect(normaliseProfile(value)).toBeNull();
  });

  it.each<[string, unknown, unknown]>([
    ['no viewer', { user: { id: 'u1' } }, null],
    ['a viewer that is not an object', { user: { id: 'u1' }, viewer: 'yes' }, null],
    [
      'viewer flags that are not booleans read as false',
      { user: { id: 'u1' }, viewer: { isFollowing: 'true', isBlocked: true, outgoingFollowRequest: 1 } },
      { isSelf: false, isFollowing: false, outgoingFollowRequest: false, isBlocked: true },
    ],
  ])("another user's answer with %s", (_name, answer, viewer) => {
    expect(readUserProfileAnswer(answer)).toEqual({ user: EMPTY, viewer });
  });

  it('an answer whose user has no id is no profile', () => {
    expect(readUserProfileAnswer({ user: { username: 'ada' }, viewer: {} })).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import { changeSet, cutCodePoints, formFrom, saveErrorText, TYPE_LOCK_MS, typeLocked, type EditForm } from './edit-profile-form.ts';
import type { UserProfile } from './profile-store.ts';
import { profileFixture } from './test-profile.ts';

const NOW = Date.parse('2026-06-15T12:00:00Z');
const HOUR = 60 * 60 * 1000;

const STORED: UserProfile = profileFixture({
  id: 'u1',
  username: 'demo',
  display_name: 'Demo',
  bio: 'Hi',
  location_name: 'Berlin',
  is_private: false,
  profile_type: 'user',
  allow_messages_from: 'all',
  allow_group_invites: true,
  spotify_account: 'demo',
  instagram_handle: 'demo',
  tiktok_handle: 'demo',
  profile_song: { id: 's1', name: 'Song', source: 'velto', artist: { name: 'A' } },
});

describe('type lock', () => {
  it.each([
    ['13 days ago', new Date(NOW - 13 * 24 * HOUR).toISOString(), true],
    ['exactly 336 hours ago', new Date(NOW - TYPE_LOCK_MS).toISOString(), false],
    ['15 days ago', new Date(NOW - 15 * 24 * HOUR).toISOString(), false],
    ['absent', null, false],
    ['unparsable', 'yesterday-ish', false],
  ])('%s: locked %s', (_name, stamp, locked) => {
    expect(typeLocked({ type_updated_at: stamp }, NOW)).toBe(locked);
  });
});

describe('code point cut', () => {
  it('never splits an emoji into half a character', () => {
    const text = `${'a'.repeat(19)}🎧🎧`;
    expect(text.length).toBe(23);
    expect(cutCodePoints(text, 20)).toBe(`${'a'.repeat(19)}🎧`);
    expect(cutCodePoints('🎧', 20)).toBe('🎧');
  });
});

function edited(record: UserProfile, change: Partial<EditForm>): EditForm {
  return { ...formFrom(record), ...change };
}

describe('change set', () => {
  it.each<[string, UserProfile, Partial<EditForm>, boolean, object]>([
    ['nothing changed', STORED, {}, false, {}],
    ['absent stored type, unlocked: the type is sent', { ...STORED, profile_type: null }, {}, false, { profile_type: 'user' }],
    ['absent stored type, locked: nothing is sent', { ...STORED, profile_type: null }, {}, true, {}],
    ['a changed type while locked is not sent', STORED, { profileType: 'dj' }, true, {}],
    ['a stored 25-character name is cut to 20 and sent', { ...STORED, display_name: 'x'.repeat(25) }, {}, false, { displayName: 'x'.repeat(20) }],
    ['an emoji across the 20th character stays whole', STORED, { displayName: `${'a'.repeat(19)}🎧🎧` }, false, { displayName: `${'a'.repeat(19)}🎧` }],
    ['surrounding spaces are trimmed away', STORED, { displayName: '  Demo  ', location: ' Berlin ' }, false, {}],
    ['a bio with a line break keeps it', STORED, { bio: 'line one\nline two ' }, false, { bio: 'line one\nline two' }],
    ['links with spaces are trimmed', STORED, { spotify: ' https://open.spotify.com/user/x ', instagram: ' demo ', tiktok: 'new ' }, false, { spotify_account: 'https://open.spotify.com/user/x', tiktok_handle: 'new' }],
    ['invites absent count as true', { ...STORED, allow_group_invites: null }, {}, false, {}],
    ['invites false turned on', { ...STORED, allow_group_invites: false }, { groupInvites: true }, false, { allow_group_invites: true }],
    ['messages absent count as "all"', { ...STORED, allow_messages_from: null }, {}, false, {}],
    ['messages absent, "followers" chosen', { ...STORED, allow_messages_from: null }, { messagesFrom: 'followers' }, false, { allow_messages_from: 'followers' }],
    ['the same song known only through profile_song_id', { ...STORED, profile_song: null, profile_song_id: 's1' }, { song: { id: 's1', name: 'Song', source: 'velto', artist: { name: 'A' } } }, false, {}],
    ['a new song', STORED, { song: { id: 'a9', name: 'Other', source: 'apple_music', source_id: '9', artist: { name: 'B' } } }, false, { profile_song_id: 'a9' }],
    ['private switched on', STORED, { isPrivate: true }, false, { is_private: true }],
  ])('%s', (_name, baseline, change, locked, expected) => {
    expect(changeSet(edited(baseline, change), baseline, locked)).toEqual(expected);
  });

  it('compares with the record the form was filled from, not a newer one', () => {
    const baseline = STORED;
    const newer: UserProfile = { ...STORED, bio: 'Changed on the phone', is_private: true };
    const form = edited(baseline, { displayName: 'New name' });
    // The newer record's bio and privacy were never shown in the form: they are not sent back.
    expect(changeSet(form, baseline, false)).toEqual({ displayName: 'New name' });
    expect(changeSet(form, newer, false)).not.toEqual({ displayName: 'New name' });
  });
});

describe('form filling', () => {
  it('reads absent and unknown values as their defaults', () => {
    const form = formFrom(profileFixture({ id: 'u', username: 'x', profile_type: 'wizard', allow_messages_from: 'aliens', allow_group_invites: null }));
    expect(form).toMatchObject({ displayName: '', bio: '', isPrivate: false, profileType: 'user', messagesFrom: 'all', groupInvites: true, song: null });
  });
});

describe('save error text', () => {
  it.each([
    ['a service error', new ApiError('Display name must be at most 20 characters', 400, 'VALIDATION'), false, 'Display name must be at most 20 characters'],
    ['the picture step: too large', new Error('Avatar is too large'), true, 'Avatar is too large'],
    ['the picture step: storage refused', new Error('Upload failed (403)'), true, 'Upload failed (403)'],
    ['a transport failure', new TypeError('Failed to fetch'), true, 'Couldnt save profile'],
    ['an undecodable picture', new DOMException('The source image could not be decoded.', 'InvalidStateError'), true, 'Couldnt save profile'],
    ['a plain error after the picture step', new Error('profile answer without a user'), false, 'Couldnt save profile'],
  ])('%s', (_name, error, inPictureStep, text) => {
    expect(saveErrorText(error, inPictureStep)).toBe(text);
  });
});

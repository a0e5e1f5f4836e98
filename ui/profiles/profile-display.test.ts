import { describe, expect, it } from 'vitest';
import {
  badgeColours,
  displayedName,
  FALLBACK_BADGE_COLOURS,
  initialOf,
  ownDisplayedName,
  profileDescription,
  profileSongPath,
  safePictureUrl,
  shownBadges,
} from './profile-display.ts';
import { profileFixture } from './test-profile.ts';

describe('badge colours', () => {
  it.each([
    ['#1DB954', { color: '#1DB954', background: '#1DB9542e' }],
    [' 1db9547f ', { color: '#1DB954', background: '#1DB9542e' }],
    ['red', FALLBACK_BADGE_COLOURS],
    ['#12345', FALLBACK_BADGE_COLOURS],
    ['##1DB954', FALLBACK_BADGE_COLOURS],
    ['#fff;x:y', FALLBACK_BADGE_COLOURS],
    ['1DB954;background:url(x)', FALLBACK_BADGE_COLOURS],
    ['', FALLBACK_BADGE_COLOURS],
  ])('color_hex %j', (hex, colours) => {
    expect(badgeColours({ color_hex: hex })).toEqual(colours);
  });
});

describe('shown badges', () => {
  it('sorts by index, not list position; a badge without a number index goes last', () => {
    const { badges } = profileFixture({ id: 'u', badges: [
      { index: 2, badge: { id: 'c', text: 'Third', color_hex: '#000000' } },
      { index: 0, badge: { id: 'a', text: 'First', color_hex: 'red' } },
      { index: 1, badge: { text: 'No id' } },
      { index: 'x', badge: { id: 'z', text: 'Last' } },
      { index: 1, badge: { id: 'b', text: 'Second' } },
      { index: 3 },
    ] });
    const shown = shownBadges(badges);
    expect(shown.map((badge) => badge.text)).toEqual(['First', 'Second', 'Third', 'Last']);
    expect(shown[2]!.colours.color).toBe('#000000');
  });
});

describe('names and fallbacks', () => {
  it.each([
    [{ display_name: ' Ada ', username: 'ada' }, [], 'Ada'],
    [{ display_name: '  ', username: 'ada' }, [], 'ada'],
    [{ display_name: null, username: '' }, ['route'], 'route'],
    [null, [null, '', 'third'], 'third'],
  ])('displayedName(%j, %j) is %j', (profile, fallbacks, expected) => {
    expect(displayedName(profile, ...fallbacks)).toBe(expected);
  });

  it.each([
    [{ username: 'ada' }, 'a@x.io', 'ada'],
    [{ username: '' }, 'a@x.io', 'a@x.io'],
    [null, null, 'You'],
  ])('own name of %j with email %j', (me, email, expected) => {
    expect(ownDisplayedName(me, email)).toBe(expected);
  });

  it.each([
    ['ada', 'A'],
    ['  bob', 'B'],
    ['', '?'],
    [null, '?'],
    ['😀x', '😀'],
    ['élan', 'É'],
  ])('initial of %j is %j', (username, initial) => {
    expect(initialOf(username)).toBe(initial);
  });

  it.each([
    [{ bio: '  Hi there \n' }, 'ada', 'Hi there'],
    [{ bio: '   ', username: 'ada' }, null, '@ada on Velto Music'],
    [null, 'route', '@route on Velto Music'],
    [null, null, '@user on Velto Music'],
  ])('description of %j', (profile, username, expected) => {
    expect(profileDescription(profile, username)).toBe(expected);
  });
});

describe('pictures and counts', () => {
  it.each([
    ['https://cdn.example/a.jpg', 'https://cdn.example/a.jpg'],
    ['http://cdn.example/a.jpg', 'http://cdn.example/a.jpg'],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    ['//cdn.example/a.jpg', null],
    [42, null],
    [null, null],
  ])('picture %j', (value, expected) => {
    expect(safePictureUrl(value)).toBe(expected);
  });
});

describe('profile song link', () => {
  it.each([
    [{ id: 't1', source: 'velto', source_id: null }, '/tracks/t1'],
    [{ id: 't2', source: null, source_id: '9001' }, '/tracks/apple/9001'],
    [{ id: 't3', source: null, source_id: null }, '/tracks/t3'],
    [{ id: 'a/../b', source: 'apple_music', source_id: '1?x#y' }, '/tracks/apple/1%3Fx%23y'],
  ])('%j opens %s', (song, path) => {
    expect(profileSongPath(song)).toBe(path);
  });
});

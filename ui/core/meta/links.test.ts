import { describe, expect, it } from 'vitest';
import {
  absoluteUrl,
  safeImageUrl,
  appleAlbumLink,
  appleArtistLink,
  catalogTrackLink,
  playlistLink,
  postLink,
  profileLink,
  publicWebUrl,
  releaseLink,
  sizedArtworkUrl,
  veltoTrackLink,
} from './links.ts';
import { PUBLIC_WEB_ORIGIN } from './origins.ts';

const web = PUBLIC_WEB_ORIGIN;

describe('publicWebUrl', () => {
  it.each([
    [undefined, web],
    ['', web],
    ['/home', `${web}/home`],
    ['home', `${web}/home`],
    ['https://cdn.example.com/a.jpg', 'https://cdn.example.com/a.jpg'],
    ['http://x.test/p?q=1', 'http://x.test/p?q=1'],
  ])('%s gives %s', (input, expected) => {
    expect(publicWebUrl(input)).toBe(expected);
  });
});

describe('absoluteUrl', () => {
  it.each([
    [undefined, null],
    ['   ', null],
    ['  https://img.test/a.png  ', 'https://img.test/a.png'],
    ['//img.test/a.png', 'https://img.test/a.png'],
    ['/covers/a.png', `${web}/covers/a.png`],
    ['covers/a.png', `${web}/covers/a.png`],
  ])('%j gives %j', (input, expected) => {
    expect(absoluteUrl(input)).toBe(expected);
  });
});

describe('sizedArtworkUrl', () => {
  it.each([
    [null, 300, null],
    [' ', 300, null],
    ['https://a.test/{w}x{h}bb.jpg', undefined, 'https://a.test/300x300bb.jpg'],
    ['https://a.test/%7Bw%7Dx%7Bh%7Dbb.jpg', 200, 'https://a.test/200x200bb.jpg'],
    ['https://a.test/%7bw%7dx%7bh%7d.jpg', 120, 'https://a.test/120x120.jpg'],
    ['https://a.test/img?w={w}&h={h}', 720, 'https://a.test/img?w=720&h=720'],
    ['  https://a.test/plain.jpg  ', 400, 'https://a.test/plain.jpg'],
    // "%E0%A4%A" is not decodable: the URL stays as it came, placeholders are not found.
    ['https://a.test/%7Bw%7D%E0%A4%A.jpg', 100, 'https://a.test/%7Bw%7D%E0%A4%A.jpg'],
  ])('%j at %s gives %j', (input, size, expected) => {
    expect(sizedArtworkUrl(input, size)).toBe(expected);
  });
});

describe('share links', () => {
  it.each([
    [profileLink, 'dj nova', `${web}/u/dj%20nova`],
    [postLink, 'p_1', `${web}/p/p_1`],
    [veltoTrackLink, 't/1', `${web}/tracks/t%2F1`],
    [catalogTrackLink, '1440', `${web}/tracks/apple/1440`],
    [playlistLink, 'pl?x', `${web}/library/playlists/pl%3Fx`],
    [releaseLink, 'r1', `${web}/albums/velto/r1`],
    [appleAlbumLink, '99', `${web}/albums/apple/99`],
    [appleArtistLink, '#7', `${web}/artists/apple/%237`],
  ])('%o builds %s', (build, id, expected) => {
    expect(build(id)).toBe(expected);
  });
});

describe('safeImageUrl', () => {
  it.each([
    ['https://img.example/a.jpg', 'https://img.example/a.jpg'],
    ['  HTTP://img.example/a.jpg ', 'HTTP://img.example/a.jpg'],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    ['//img.example/a.jpg', null],
    ['/a.jpg', null],
    ['', null],
    [{ url: 'https://img.example/a.jpg' }, null],
    [42, null],
    [null, null],
  ])('%j gives %j', (value, expected) => {
    expect(safeImageUrl(value)).toBe(expected);
  });
});

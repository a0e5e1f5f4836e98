import { describe, expect, it } from 'vitest';
import {
  commentsSubtitle,
  compactCount,
  coverImageUrl,
  feedItemOf,
  momentVideoUrl,
  normaliseFeedItems,
  normalisePost,
  normaliseViewer,
  previewAudio,
  profileHref,
  railThumbnailUrl,
  singlePostItem,
  trackArtist,
  trackLink,
  trackTitle,
  videoUrl,
  type PostRecord,
} from './post-model.ts';

function post(fields: Record<string, unknown>): PostRecord {
  const record = normalisePost({ id: 'p1', ...fields });
  if (!record) throw new Error('fixture has no id');
  return record;
}

const velto = { id: 'vt1', name: 'Velto Song', owner: { username: 'nia' }, music_url: 'https://s/vt1.mp3', moment_url: 'https://s/vt1.mp4', artwork_url: 'https://a/vt/{w}x{h}.jpg' };
const catalog = { id: 'cs1', source: 'apple_music', source_id: '999', name: 'Apple Song', artist: { name: 'Ari' }, artwork_url: 'https://a/cs/{w}x{h}.jpg', preview_url: 'https://p/cs1.m4a' };

describe('derived values', () => {
  it.each([
    ['a PMO post prefers the catalogue preview over the velto audio', { kind: 'pmo', track: catalog, velto_track: velto }, { url: 'https://p/cs1.m4a', kind: 'catalog' }],
    ['a PMO post by template falls back to the velto audio', { kind: 'image', content: { template: { name: 'pmo' }, velto_track: velto } }, { url: 'https://s/vt1.mp3', kind: 'velto' }],
    ['a PMO post takes the content track preview', { kind: 'pmo', content: { track: { preview_url: 'https://p/inner.m4a' } } }, { url: 'https://p/inner.m4a', kind: 'catalog' }],
    ['an image post never uses a catalogue preview', { kind: 'image', track: catalog, velto_track: velto }, { url: 'https://s/vt1.mp3', kind: 'velto' }],
    ['an image post without a velto track has none', { kind: 'image', track: catalog }, null],
    ['a track post has no preview at all', { kind: 'track', track: catalog, velto_track: velto }, null],
  ])('preview audio: %s', (_name, fields, expected) => {
    expect(previewAudio(post(fields))).toEqual(expected);
  });

  it.each([
    ['media video wins: no moment video', { kind: 'pmo', velto_track: velto, content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }, 'https://v/p.mp4', null],
    ['PMO without video shows the moment clip', { kind: 'pmo', velto_track: velto }, null, 'https://s/vt1.mp4'],
    ['an empty moment URL is none', { kind: 'pmo', velto_track: { ...velto, moment_url: '' } }, null, null],
    ['a non-PMO post has no moment video', { kind: 'image', velto_track: velto }, null, null],
  ])('videos: %s', (_name, fields, video, moment) => {
    const record = post(fields);
    expect(videoUrl(record)).toBe(video);
    expect(momentVideoUrl(record)).toBe(moment);
  });

  it.each([
    ['the first image entry', { content: { media: [{ kind: 'video', url: 'v' }, { kind: 'image', url: 'https://i/1.jpg' }] }, track: catalog }, 'https://i/1.jpg'],
    ['an empty image falls to the song artwork at 1000', { content: { media: [{ kind: 'image', url: '' }] }, track: catalog }, 'https://a/cs/1000x1000.jpg'],
    ['the velto artwork next', { velto_track: velto }, 'https://a/vt/1000x1000.jpg'],
    ['the content track artwork last', { content: { track: { artwork_url: 'https://a/in/{w}x{h}.jpg' } } }, 'https://a/in/1000x1000.jpg'],
    ['nothing', {}, null],
  ])('cover image: %s', (_name, fields, expected) => {
    expect(coverImageUrl(post(fields))).toBe(expected);
  });

  it('rail thumbnail is the song artwork at 200, else the velto artwork', () => {
    expect(railThumbnailUrl(post({ track: catalog, velto_track: velto }))).toBe('https://a/cs/200x200.jpg');
    expect(railThumbnailUrl(post({ content: { velto_track: velto } }))).toBe('https://a/vt/200x200.jpg');
    expect(railThumbnailUrl(post({}))).toBeNull();
  });

  it.each([
    ['the attached song', { track: catalog, velto_track: velto }, 'Apple Song', 'Ari', '/tracks/apple/999'],
    ['a content track with only a source id', { content: { track: { source: 'apple_music', source_id: '123', title: 'Inner', artist_name: 'Ina' } } }, 'Inner', 'Ina', '/tracks/apple/123'],
    ['the velto track with its owner handle', { velto_track: velto }, 'Velto Song', '@nia', '/tracks/vt1'],
    ['the velto track by title and owner_username', { velto_track: { id: 'vt2', title: 'Titled', owner_username: 'kofi' } }, 'Titled', '@kofi', '/tracks/vt2'],
    ['nothing attached', {}, null, null, null],
  ])('track title, artist and link: %s', (_name, fields, title, artist, link) => {
    const record = post(fields);
    expect(trackTitle(record)).toBe(title);
    expect(trackArtist(record)).toBe(artist);
    expect(trackLink(record)).toBe(link);
  });

  it.each([
    ['the track title', { velto_track: velto, content: { caption: 'hi' } }, 'Velto Song'],
    ['the trimmed caption', { content: { caption: '  late night  ' }, owner: { username: 'lo' } }, 'late night'],
    ['the owner handle', { content: { caption: '   ' }, owner: { username: 'lo' } }, '@lo'],
    ['"@user" without an owner', {}, '@user'],
  ])('comments subtitle: %s', (_name, fields, expected) => {
    expect(commentsSubtitle(post(fields))).toBe(expected);
  });
});

describe('compact counts', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0K'],
    [1500, '1.5K'],
    [9999, '10.0K'],
    [10000, '10K'],
    [999999, '999K'],
    [2500000, '2M'],
    [Number.NaN, '0'],
  ])('%s shows %s', (value, expected) => {
    expect(compactCount(value)).toBe(expected);
  });
});

describe('normalisers', () => {
  it.each([
    ['null isLiked falls to is_liked', { isLiked: null, is_liked: true }, { isLiked: true, isReposted: false }],
    ['a present false wins over is_liked', { isLiked: false, is_liked: true }, { isLiked: false, isReposted: false }],
    ['snake_case repost flag', { is_reposted: 1 }, { isLiked: false, isReposted: true }],
    ['a missing viewer is false for both', undefined, { isLiked: false, isReposted: false }],
  ])('viewer: %s', (_name, raw, expected) => {
    expect(normaliseViewer(raw)).toEqual(expected);
  });

  it('a feed page keeps only posts with an id whose type is "post" or absent', () => {
    const items = normaliseFeedItems([
      { type: 'post', post: { id: 'a' }, viewer: { isLiked: true } },
      { post: { id: 'b' } },
      { type: 'ad', post: { id: 'c' } },
      { type: 'post', post: {} },
      null,
      { type: 'post' },
    ]);
    expect(items.map((item) => [item.post.id, item.type, item.viewer.isLiked])).toEqual([
      ['a', 'post', true],
      ['b', 'post', false],
    ]);
  });

  it.each([[{ items: 'nope' }], [null], [{}]])('items that are not a list give no items (%j)', (result) => {
    expect(normaliseFeedItems((result as { items?: unknown } | null)?.items)).toEqual([]);
  });

  const noSong = {
    title: null,
    artist: null,
    artwork_url: null,
    thumbnail_url: null,
    catalog_preview_url: null,
    velto_music_url: null,
    velto_moment_url: null,
    reference: null,
  };
  it.each([
    // the service's post -> what the normalised record holds (null: no record)
    ['no id', { id: '' }, null],
    ['a blank id', { id: '  ' }, null],
    ['a numeric id as text', { id: 7 }, { id: '7' }],
    ['nothing but an id', {}, { owner_id: null, owner: null, kind: null, like_count: 0, repost_count: 0, comment_count: 0, content: { caption: '', media: [], template: null }, song: noSong }],
    ['counts in the wrong type', { like_count: 'many', repost_count: -3, comment_count: '12' }, { like_count: 0, repost_count: 0, comment_count: 12 }],
    ['a fractional count', { like_count: 4.7, comment_count: null }, { like_count: 4, comment_count: 0 }],
    ['an owner that is text', { owner: 'nia', owner_id: 5 }, { owner: null, owner_id: '5' }],
    ['an owner with blank fields', { owner: { id: '', username: ' ', avatar_url: 3 } }, { owner: { id: null, username: null, avatar_url: '3' } }],
    ['content that is text', { content: 'hello' }, { content: { caption: '', media: [], template: null } }],
    ['a caption that is a number', { content: { caption: 5 } }, { content: { caption: '' } }],
    ['media that is not a list', { content: { media: { kind: 'image' } } }, { content: { media: [] } }],
    ['media entries that are not objects, or carry no text url', { content: { media: ['x', { kind: 'image', url: 4 }, { url: 'https://v' }] } }, { content: { media: [{ kind: 'image', url: '' }, { kind: '', url: 'https://v' }] } }],
    ['a template that is text', { content: { template: 'pmo' } }, { content: { template: null } }],
    ['a track that is text, a velto track in the content', { track: 'x', content: { velto_track: velto } }, { song: { ...noSong, title: 'Velto Song', artist: '@nia', artwork_url: velto.artwork_url, thumbnail_url: velto.artwork_url, velto_music_url: velto.music_url, velto_moment_url: velto.moment_url, reference: { id: 'vt1', source: 'velto', source_id: null } } }],
    ['a velto track that is a list falls to the one in the content', { velto_track: [], content: { velto_track: { id: 'vt2', title: 'Titled', owner_username: 'kofi', moment_url: '' } } }, { song: { ...noSong, title: 'Titled', artist: '@kofi', reference: { id: 'vt2', source: 'velto', source_id: null } } }],
    ['a track artist that is text falls to the content artist', { track: { name: 'A', artist: 'Ari' }, content: { track: { artist_name: 'Bo', artwork_url: 'https://c/{w}.jpg' } } }, { song: { ...noSong, title: 'A', artist: 'Bo', artwork_url: 'https://c/{w}.jpg', reference: { id: '', source: null, source_id: null } } }],
    ['a content song known by its outside id only', { content: { track: { source: 'apple_music', source_id: 42, preview_url: 'https://p' } } }, { song: { ...noSong, catalog_preview_url: 'https://p', reference: { id: '42', source: 'apple_music', source_id: '42' } } }],
  ])('a post with %s', (_name, fields, expected) => {
    const record = normalisePost({ id: 'p1', ...fields });
    if (expected === null) expect(record).toBeNull();
    else expect(record).toMatchObject(expected);
  });

  it('absent or broken counts are 0, never NaN', () => {
    const record = post({ like_count: 'many', repost_count: undefined });
    expect([record.like_count, record.repost_count, record.comment_count]).toEqual([0, 0, 0]);
  });

  it('a single post defaults its owner and fails without an id', () => {
    const item = singlePostItem({ post: { id: 'p9', owner_id: 'u3' }, viewer: { is_liked: true } });
    expect(item.post.owner).toEqual({ id: 'u3', username: 'user', avatar_url: null });
    expect(item.viewer.isLiked).toBe(true);
    expect(() => singlePostItem({ post: {} })).toThrow('Post not found');
    expect(feedItemOf({ id: '' }, null)).toBeNull();
  });
});

describe('profile link', () => {
  it.each([
    ['own post', 'me', 'u1', 'u1', '/me'],
    ['someone else', 'lo fi', 'u1', 'u2', '/u/lo%20fi'],
    ['unknown viewer', 'lo', null, 'u2', '/u/lo'],
    ['unknown owner', 'unknown', 'u1', null, '/u/unknown'],
  ])('%s', (_name, username, viewerId, ownerId, expected) => {
    expect(profileHref(username, viewerId, ownerId)).toBe(expected);
  });
});

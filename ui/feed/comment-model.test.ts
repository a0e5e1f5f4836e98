import { afterEach, describe, expect, it, vi } from 'vitest';
import { envelope, installFakeFetch } from '../core/api/fake-fetch.ts';
import { commentAge, commentText, displayName, normaliseComment, postComments, postReplyPlacement, threadOrder, trackComments, type CommentRecord } from './comment-model.ts';

const comment = (fields: Record<string, unknown>): CommentRecord => normaliseComment({ id: 'c', ...fields })!;

afterEach(() => vi.unstubAllGlobals());

describe('comment texts', () => {
  const now = Date.parse('2026-03-31T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    ['59 s', ago(59_000), 'just now'],
    ['5 min', ago(5 * 60_000), '5m'],
    ['61 min', ago(61 * 60_000), '1h'],
    ['47 h', ago(47 * 3_600_000), '1d'],
    ['29 days', ago(29 * 86_400_000), '29d'],
    ['30 days', ago(30 * 86_400_000), new Date(now - 30 * 86_400_000).toLocaleDateString()],
    ['an unreadable time', 'yesterday-ish', ''],
    ['no time', null, ''],
  ])('age after %s', (_name, createdAt, expected) => {
    expect(commentAge(createdAt, now)).toBe(expected);
  });

  it.each([
    ['trimmed text', { content: { text: '  hey  ' } }, 'hey'],
    ['a GIF', { kind: 'gif', content: { text: ' ' } }, 'GIF'],
    ['content kind wins', { kind: 'text', content: { kind: 'track' } }, 'Shared a track'],
    ['anything else', {}, 'Comment'],
  ])('text of %s', (_name, fields, expected) => {
    expect(commentText(comment(fields))).toBe(expected);
  });

  it('display name falls from display name to username to "User"', () => {
    expect(displayName(comment({ owner: { display_name: 'Nia', username: 'nia' } }))).toBe('Nia');
    expect(displayName(comment({ owner: { username: 'nia' } }))).toBe('nia');
    expect(displayName(comment({}))).toBe('User');
  });

  it('orders pinned comments first, newest first within each group', () => {
    const at = (day: number) => `2026-03-0${day}T00:00:00Z`;
    const list = [
      comment({ id: 'old', created_at: at(1) }),
      comment({ id: 'pin-old', created_at: at(2), is_pinned: true }),
      comment({ id: 'new', created_at: at(5) }),
      comment({ id: 'pin-new', created_at: at(3), is_pinned: true }),
      comment({ id: 'mid', created_at: at(4) }),
    ];
    expect(threadOrder(list).map((c) => c.id)).toEqual(['pin-new', 'pin-old', 'new', 'mid', 'old']);
  });
});

describe('comment normaliser', () => {
  it('fills every field of a bare comment: absent values null, counts 0, flags false', () => {
    expect(normaliseComment({ id: 'c' })).toEqual({
      id: 'c',
      owner: { id: null, username: null, display_name: null, avatar_url: null },
      kind: null,
      text: null,
      gif_url: null,
      track: null,
      created_at: null,
      like_count: 0,
      reply_count: 0,
      is_pinned: false,
      is_hidden: false,
      viewer: { is_liked: false, is_owner: false },
      reply_to_username: null,
      parent_comment_id: null,
    });
  });

  it.each([
    ['not an object', 'c', null],
    ['a list', [{ id: 'c' }], null],
    ['no id', { content: { text: 'hi' } }, null],
    ['a blank id', { id: '  ' }, null],
    ['an id as a number', { id: 7 }, { id: '7' }],
    ['an owner that is text', { id: 'c', owner: 'nia' }, { owner: { id: null, username: null, display_name: null, avatar_url: null } }],
    ['the owner id only beside the owner', { id: 'c', owner_id: 'u1', owner: { username: 'nia' } }, { owner: { id: 'u1', username: 'nia', display_name: null, avatar_url: null } }],
    ['both owner ids', { id: 'c', owner_id: 'u1', owner: { id: 'u2' } }, { owner: { id: 'u2' } }],
    ['a blank username and an avatar that is a number', { id: 'c', owner: { username: ' ', avatar_url: {} } }, { owner: { username: null, avatar_url: null } }],
    ['both kinds', { id: 'c', kind: 'text', content: { kind: 'gif' } }, { kind: 'gif' }],
    ['the kind outside the content only', { id: 'c', kind: 'track', content: { kind: '' } }, { kind: 'track' }],
    ['content that is a list', { id: 'c', content: ['hi'] }, { text: null, kind: null, gif_url: null, track: null }],
    ['text that is a number', { id: 'c', content: { text: 5 } }, { text: null }],
    ['text with blanks around it', { id: 'c', content: { text: '  hi ' } }, { text: '  hi ' }],
    ['a GIF without a url', { id: 'c', content: { gif: { url: '' } } }, { gif_url: null }],
    ['a GIF that is text', { id: 'c', content: { gif: 'http://x/g.gif' } }, { gif_url: null }],
    ['a track that is a list', { id: 'c', content: { track: [] } }, { track: null }],
    ['a track without its fields', { id: 'c', content: { track: { title: null } } }, { track: { artwork_url: null, title: null, artist_name: null } }],
    ['counts as text, negative and fractional', { id: 'c', like_count: '12', reply_count: -3 }, { like_count: 12, reply_count: 0 }],
    ['counts that are not numbers', { id: 'c', like_count: 'many', reply_count: 2.7 }, { like_count: 0, reply_count: 2 }],
    ['flags as text', { id: 'c', is_pinned: 'true', is_hidden: 1, viewer: { is_liked: 'yes', is_owner: true } }, { is_pinned: false, is_hidden: false, viewer: { is_liked: false, is_owner: true } }],
    ['a viewer that is a list', { id: 'c', viewer: [true] }, { viewer: { is_liked: false, is_owner: false } }],
    ['a reply target without a username', { id: 'c', reply_to_user: { id: 'u3' } }, { reply_to_username: null }],
    ['a reply target that is text', { id: 'c', reply_to_user: 'kofi' }, { reply_to_username: null }],
    ['a reply', { id: 'c', reply_to_user: { username: 'kofi' }, parent_comment_id: 'top' }, { reply_to_username: 'kofi', parent_comment_id: 'top' }],
    ['a blank parent and an unreadable time', { id: 'c', parent_comment_id: '', created_at: {} }, { parent_comment_id: null, created_at: null }],
  ])('reads %s', (_name, raw, expected) => {
    const read = normaliseComment(raw);
    if (expected === null) expect(read).toBeNull();
    else expect(read).toMatchObject(expected);
  });
});

describe('comment calls', () => {
  it.each([
    ['a reply to a reply keeps its thread', { id: 'r1', parent_comment_id: 'top' }, { kind: 'text', text: 'hi', parentCommentId: 'top', replyToCommentId: 'r1' }],
    ['a reply to a top comment names it twice', { id: 'top' }, { kind: 'text', text: 'hi', parentCommentId: 'top', replyToCommentId: 'top' }],
    ['no target sends neither key', null, { kind: 'text', text: 'hi' }],
  ])('post comment body: %s', async (_name, target, body) => {
    const seen = installFakeFetch(() => envelope({}));
    await postComments.create('p1', 'hi', postReplyPlacement(target ? comment(target) : null));
    expect(seen[0]!.body).toEqual(body);
  });

  it('a track comment always sends both keys, null when absent', async () => {
    const seen = installFakeFetch(() => envelope({}));
    await trackComments.create('t1', 'hi');
    expect(seen[0]!.body).toEqual({ kind: 'text', text: 'hi', parentCommentId: null, replyToCommentId: null });
  });

  it.each([
    ['an envelope without success', { success: false }, 'Couldnt load comments'],
    ['its own message', { success: false, error: { message: 'Track not found' } }, 'Track not found'],
    ['no result', { success: true }, 'Couldnt load comments'],
  ])('a list answer with %s fails', async (_name, body, message) => {
    installFakeFetch(() => new Response(JSON.stringify(body), { status: 200 }));
    await expect(trackComments.list('t1')).rejects.toThrow(message);
  });

  it('reads comments and paging; a hostile id stays one path segment', async () => {
    const seen = installFakeFetch(() => envelope({ comments: [{ id: 'a' }, { nope: 1 }] }, { pagination: { nextCursor: 'n', hasMore: true } }));
    const page = await trackComments.list('../../me/delete?', 20);
    expect(page).toMatchObject({ nextCursor: 'n', hasMore: true });
    expect(page.comments.map((c) => c.id)).toEqual(['a']);
    expect(seen[0]!.url).toContain('/music/velto/songs/..%2F..%2Fme%2Fdelete%3F/comments?limit=20');
    await expect(trackComments.list('..')).rejects.toThrow('Invalid identifier');
    expect(seen).toHaveLength(1);
  });
});

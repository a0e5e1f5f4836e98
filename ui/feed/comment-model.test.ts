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

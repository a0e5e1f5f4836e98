import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, newVerifiedUser, startTestService } from '../test-support.ts';
import { newId, nowIso } from '../util.ts';

let service: RunningService;
let owner: Client;
let author: Client;
let other: Client;
let trackId: string;

/** A fresh track of `ownerId` so counts start at zero. */
function addTrack(ownerId: string): string {
  const id = newId('trk');
  const now = nowIso();
  service.svc.db.prepare(`INSERT INTO velto_tracks (id, owner_id, name, art_seed, audio_seed, duration_ms, created_at, updated_at)
    VALUES (?, ?, 'Thread Test', 'art', 7, 30000, ?, ?)`).run(id, ownerId, now, now);
  return id;
}

beforeAll(async () => {
  service = await startTestService();
  const o = await newVerifiedUser(service, 'track_owner', { profileType: 'artist' });
  owner = o.client;
  author = (await newVerifiedUser(service, 'comment_author')).client;
  other = (await newVerifiedUser(service, 'bystander')).client;
  trackId = addTrack(o.user.id);
});
afterAll(async () => {
  await service?.close();
});

const base = () => `/music/velto/songs/${trackId}/comments`;
async function comment(c: Client, text: string, extra: Record<string, unknown> = {}) {
  const res = await c.post(`${base()}/create`, { kind: 'text', text, parentCommentId: null, replyToCommentId: null, ...extra });
  expect(res.status).toBe(200);
  return res.body.result.comment as { id: string };
}

describe('track comment threads', () => {
  it('keeps replies one level deep and names the person answered', async () => {
    const top = await comment(author, 'top level');
    const reply = await comment(other, 'first reply', { parentCommentId: top.id, replyToCommentId: top.id });
    const replyToReply = await comment(owner, 'answering the reply', { parentCommentId: top.id, replyToCommentId: reply.id });
    const replies = await other.get(`${base()}/${top.id}/replies`, { limit: 30 });
    expect(replies.body.result.comments.map((c: { id: string }) => c.id)).toEqual([reply.id, replyToReply.id]);
    expect(replies.body.result.comments[1]).toMatchObject({ parent_comment_id: top.id, reply_to_user: { username: 'bystander' } });
    const list = await other.get(base(), { limit: 15 });
    const listedTop = list.body.result.comments.find((c: { id: string }) => c.id === top.id);
    expect(listedTop).toMatchObject({ reply_count: 2, owner: { username: 'comment_author' }, content: { text: 'top level' }, viewer: { is_owner: false } });
    expect(list.body.result.comments.some((c: { id: string }) => c.id === reply.id)).toBe(false);
  });

  it.each([
    ['an empty text', { text: '   ' }],
    ['a text over 1000 characters', { text: 'x'.repeat(1001) }],
    ['a parent on another track', { text: 'hi', parentCommentId: 'cmt_elsewhere' }],
  ])('refuses %s', async (_name, body) => {
    const res = await author.post(`${base()}/create`, { kind: 'text', parentCommentId: null, replyToCommentId: null, ...body });
    expect(res.status).toBe(400);
  });

  it('gives pins and hides to the track owner only, and shows hidden comments to nobody else', async () => {
    const c = await comment(author, 'please pin me');
    for (const action of ['pin', 'hide']) {
      expect((await author.post(`/music/velto/comments/${c.id}/${action}`)).status).toBe(403);
      expect((await other.post(`/music/velto/comments/${c.id}/${action}`)).status).toBe(403);
    }
    expect((await owner.post(`/music/velto/comments/${c.id}/pin`)).status).toBe(200);
    const pinnedFirst = await other.get(base());
    expect(pinnedFirst.body.result.comments[0]).toMatchObject({ id: c.id, is_pinned: true });

    expect((await owner.post(`/music/velto/comments/${c.id}/hide`)).status).toBe(200);
    const ids = (res: { body: { result: { comments: { id: string }[] } } }) => res.body.result.comments.map((x) => x.id);
    expect(ids(await other.get(base()))).not.toContain(c.id);
    expect(ids(await author.get(base()))).not.toContain(c.id);
    const forOwner = (await owner.get(base())).body.result.comments.find((x: { id: string }) => x.id === c.id);
    expect(forOwner).toMatchObject({ is_hidden: true });
    expect((await other.post(`/music/velto/comments/${c.id}/like`)).status).toBe(404);
    await owner.post(`/music/velto/comments/${c.id}/unhide`);
    expect(ids(await other.get(base()))).toContain(c.id);
  });

  it('lets the author or the track owner delete, and nobody else', async () => {
    const mine = await comment(author, 'delete me myself');
    const theirs = await comment(author, 'owner removes this');
    expect((await other.post(`/music/velto/comments/${mine.id}/delete`)).status).toBe(403);
    expect((await author.post(`/music/velto/comments/${mine.id}/delete`)).status).toBe(200);
    expect((await owner.post(`/music/velto/comments/${theirs.id}/delete`)).status).toBe(200);
    const ids = (await other.get(base())).body.result.comments.map((x: { id: string }) => x.id);
    expect(ids).not.toContain(mine.id);
    expect(ids).not.toContain(theirs.id);
  });

  it('counts likes per user', async () => {
    const c = await comment(author, 'like me');
    await other.post(`/music/velto/comments/${c.id}/like`);
    await other.post(`/music/velto/comments/${c.id}/like`);
    await owner.post(`/comments/${c.id}/like`);
    const seen = (await other.get(base())).body.result.comments.find((x: { id: string }) => x.id === c.id);
    expect(seen).toMatchObject({ like_count: 2, viewer: { is_liked: true } });
  });

  it('pages the top level without repeats while comments arrive', async () => {
    const { user } = await newVerifiedUser(service, 'paging_owner');
    const track = addTrack(user.id);
    const path = `/music/velto/songs/${track}/comments`;
    const made: string[] = [];
    for (let i = 0; i < 7; i++) made.push((await other.post(`${path}/create`, { kind: 'text', text: `c${i}` })).body.result.comment.id);
    const seen: string[] = [];
    let cursor: string | undefined;
    for (let i = 0; i < 10; i++) {
      const res = await other.get(path, { limit: 3, cursor });
      seen.push(...res.body.result.comments.map((x: { id: string }) => x.id));
      if (!res.body.metadata.pagination.hasMore) break;
      cursor = res.body.metadata.pagination.nextCursor;
      await other.post(`${path}/create`, { kind: 'text', text: 'late arrival' });
    }
    expect(seen).toEqual([...made].reverse());
  });
});

describe('post comments', () => {
  it('lists, replies and likes on posts', async () => {
    const post = service.svc.db.prepare(`SELECT p.id FROM posts p JOIN users u ON u.id = p.owner_id WHERE u.is_private = 0 LIMIT 1`).get() as { id: string };
    const created = await other.post(`/posts/${post.id}/comments/create`, { kind: 'text', text: 'nice post' });
    const id = created.body.result.comment.id;
    await author.post(`/posts/${post.id}/comments/create`, { kind: 'text', text: 'agreed', parentCommentId: id, replyToCommentId: id });
    await author.post(`/comments/${id}/like`);
    const list = await author.get(`/posts/${post.id}/comments`, { limit: 20 });
    expect(list.body.success).toBe(true);
    expect(list.body.result.comments.find((c: { id: string }) => c.id === id)).toMatchObject({ reply_count: 1, like_count: 1 });
    const replies = await author.get(`/posts/${post.id}/comments/${id}/replies`);
    expect(replies.body.result.comments[0]).toMatchObject({ content: { text: 'agreed' }, viewer: { is_owner: true } });
  });
});

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, demoClient, newVerifiedUser, startTestService, type Answer } from '../test-support.ts';
import { newId, nowIso } from '../util.ts';

let service: RunningService;
let demo: Client;

beforeAll(async () => {
  service = await startTestService();
  demo = await demoClient(service);
});
afterAll(async () => {
  await service?.close();
});

function addPost(ownerId: string, kind = 'track'): string {
  const id = newId('pst');
  const track = service.svc.db.prepare('SELECT id FROM velto_tracks LIMIT 1').get() as { id: string };
  service.svc.db.prepare(`INSERT INTO posts (id, owner_id, kind, caption, velto_track_id, created_at) VALUES (?, ?, ?, 'fresh', ?, ?)`)
    .run(id, ownerId, kind, track.id, nowIso());
  return id;
}

async function allPages(c: Client, path: string, key: string, query: Record<string, unknown>, between?: () => void) {
  const ids: string[] = [];
  let cursor: string | null = null;
  for (let guard = 0; guard < 100; guard++) {
    const res: Answer = await c.get(path, { ...query, cursor: cursor ?? undefined });
    expect(res.status).toBe(200);
    ids.push(...res.body.result[key].map((x: { post?: { id: string }; id?: string }) => x.post?.id ?? x.id));
    const p: { hasMore: boolean; nextCursor: string | null } = res.body.metadata.pagination;
    if (!p.hasMore) return ids;
    cursor = p.nextCursor;
    between?.();
  }
  throw new Error('too many pages');
}

describe('home feed', () => {
  it('pages through every visible post once, while new posts arrive', async () => {
    const { user: author } = await newVerifiedUser(service, 'busy_poster');
    const expected = (service.svc.db.prepare(`SELECT COUNT(*) AS n FROM posts p JOIN users u ON u.id = p.owner_id WHERE u.is_private = 0
      OR EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = (SELECT id FROM users WHERE username = 'demo') AND f.followee_id = u.id AND f.status = 'accepted')
      OR u.username = 'demo'`).get() as { n: number }).n;
    const ids = await allPages(demo, '/feed/home', 'items', { limit: 3 }, () => addPost(author.id));
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.length).toBe(expected);
  });

  it('answers feed items with the post, its counts and the viewer flags', async () => {
    const res = await demo.get('/feed/home', { limit: 2 });
    const item = res.body.result.items[0];
    expect(item).toMatchObject({ type: 'post', post: { id: expect.any(String), owner: { username: expect.any(String) }, content: expect.any(Object) } });
    expect(item.viewer).toEqual({ isLiked: expect.any(Boolean), isReposted: expect.any(Boolean) });
    expect(item.post).toMatchObject({ like_count: expect.any(Number), repost_count: expect.any(Number), comment_count: expect.any(Number) });
  });

  it("leaves out a private account's posts for non-followers and a blocked user's posts", async () => {
    const { client: owner, user } = await newVerifiedUser(service, 'private_poster');
    await owner.post('/me/update', { is_private: true });
    const hidden = addPost(user.id);
    const { client: viewer } = await newVerifiedUser(service, 'feed_viewer');
    const seen = await allPages(viewer, '/feed/home', 'items', { limit: 30 });
    expect(seen).not.toContain(hidden);
    expect((await viewer.get(`/posts/${hidden}`)).status).toBe(404);

    const { user: loud } = await newVerifiedUser(service, 'loud_poster');
    const loudPost = addPost(loud.id);
    expect(await allPages(viewer, '/feed/home', 'items', { limit: 30 })).toContain(loudPost);
    await viewer.post('/users/loud_poster/block');
    expect(await allPages(viewer, '/feed/home', 'items', { limit: 30 })).not.toContain(loudPost);
  });

  it("leaves out the attached track of a private account the viewer does not follow", async () => {
    const { client: secret, user: secretUser } = await newVerifiedUser(service, 'secret_artist', { profileType: 'artist' });
    await secret.post('/me/update', { is_private: true });
    const trackId = newId('trk');
    service.svc.db.prepare(`INSERT INTO velto_tracks (id, owner_id, name, art_seed, audio_seed, duration_ms, created_at, updated_at)
      VALUES (?, ?, 'Hidden Gem', 'a', 3, 30000, ?, ?)`).run(trackId, secretUser.id, nowIso(), nowIso());
    const { user: sharer } = await newVerifiedUser(service, 'public_sharer');
    const postId = newId('pst');
    service.svc.db.prepare(`INSERT INTO posts (id, owner_id, kind, caption, velto_track_id, created_at) VALUES (?, ?, 'track', 'look', ?, ?)`)
      .run(postId, sharer.id, trackId, nowIso());
    const { client: viewer } = await newVerifiedUser(service, 'curious_viewer');
    const seen = (await viewer.get(`/posts/${postId}`)).body.result.post;
    expect(seen.velto_track).toBeNull();
    expect(JSON.stringify(seen)).not.toContain('Hidden Gem');
    expect((await secret.get(`/posts/${postId}`)).body.result.post.velto_track).toMatchObject({ id: trackId });
  });

  it('records impressions of visible posts', async () => {
    const post = (await demo.get('/feed/home', { limit: 1 })).body.result.items[0].post.id;
    expect((await demo.post('/feed/impression', { entityType: 'post', entityId: post })).status).toBe(200);
    expect((await demo.post('/feed/impression', { entityType: 'track', entityId: post })).status).toBe(400);
  });
});

describe('posts', () => {
  it('likes, reposts and shares with counters and viewer flags', async () => {
    const { user } = await newVerifiedUser(service, 'post_owner');
    const id = addPost(user.id);
    const { client: fan } = await newVerifiedUser(service, 'post_fan');
    await fan.post(`/posts/${id}/like`);
    await fan.post(`/posts/${id}/repost`);
    await fan.post(`/posts/${id}/share`);
    const seen = (await fan.get(`/posts/${id}`)).body.result;
    expect(seen.viewer).toEqual({ isLiked: true, isReposted: true });
    expect(seen.post).toMatchObject({ like_count: 1, repost_count: 1, share_count: 1 });
    const likers = await fan.get(`/posts/${id}/likes`, { limit: 30 });
    expect(likers.body.result.users.map((u: { username: string }) => u.username)).toEqual(['post_fan']);
    const reposts = await demo.get('/users/post_fan/reposts');
    expect(reposts.body.result.posts[0]).toMatchObject({ post: { id }, viewer: { isLiked: false, isReposted: false } });
    await fan.post(`/posts/${id}/unlike`);
    expect((await fan.get(`/posts/${id}`)).body.result.post.like_count).toBe(0);
  });

  it('pages likers by their cursor without repeats', async () => {
    const { user } = await newVerifiedUser(service, 'popular_one');
    const id = addPost(user.id);
    const likers = service.svc.db.prepare(`SELECT id FROM users WHERE username != 'popular_one' LIMIT 7`).all() as { id: string }[];
    for (const l of likers) service.svc.db.prepare('INSERT INTO post_likes (user_id, post_id, created_at) VALUES (?, ?, ?)').run(l.id, id, nowIso());
    const seen: string[] = [];
    let q: Record<string, unknown> = { limit: 3 };
    for (let i = 0; i < 5; i++) {
      const res = await demo.get(`/posts/${id}/likes`, q);
      seen.push(...res.body.result.users.map((u: { id: string }) => u.id));
      if (!res.body.metadata.pagination.hasMore) break;
      q = { limit: 3, cursorCreatedAt: res.body.metadata.pagination.nextCursor };
    }
    expect(seen.sort()).toEqual(likers.map((l) => l.id).sort());
  });

  it('lets only the owner delete a post', async () => {
    const { client: owner, user } = await newVerifiedUser(service, 'deleting_owner');
    const id = addPost(user.id);
    const other = await demo.post(`/posts/${id}/delete`);
    expect(other.status).toBe(403);
    expect((await owner.post(`/posts/${id}/delete`)).status).toBe(200);
    expect((await owner.get(`/posts/${id}`)).status).toBe(404);
  });
});

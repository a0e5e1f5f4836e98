import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { newVerifiedUser, startTestService } from '../test-support.ts';
import { newId, nowIso } from '../util.ts';

let service: RunningService;

beforeAll(async () => {
  service = await startTestService();
});
afterAll(async () => {
  await service?.close();
});

const names = (list: { username: string }[]) => list.map((u) => u.username).sort();

describe('follows, requests and friends', () => {
  it('follows a public account at once and a private one by request', async () => {
    const pub = await newVerifiedUser(service, 'open_door');
    const priv = await newVerifiedUser(service, 'closed_door');
    await priv.client.post('/me/update', { is_private: true });
    const fan = await newVerifiedUser(service, 'eager_fan');
    expect((await fan.client.post('/users/open_door/follow')).body.result.status).toBe('following');
    expect((await fan.client.post('/users/closed_door/follow')).body.result.status).toBe('requested');

    const requests = (await priv.client.get('/me/follow_requests')).body.result.followRequests;
    expect(requests).toEqual([{ followerId: fan.user.id, status: 'pending', createdAt: expect.any(String), user: expect.objectContaining({ username: 'eager_fan' }) }]);
    expect((await fan.client.get('/users/closed_door/followers')).status).toBe(403);
    expect((await priv.client.post(`/me/follows/${fan.user.id}/accept`)).status).toBe(200);
    expect(names((await fan.client.get('/users/closed_door/followers')).body.result.followers)).toEqual(['eager_fan']);
    expect((await priv.client.post(`/me/follows/${fan.user.id}/reject`)).status).toBe(404);
    expect(names((await fan.client.get('/me/following')).body.result.following)).toEqual(['closed_door', 'open_door']);
    expect(names((await pub.client.get('/me/followers')).body.result.followers)).toEqual(['eager_fan']);
  });

  it('rejects a request, and unfollow withdraws a pending one', async () => {
    const priv = await newVerifiedUser(service, 'gatekeeper');
    await priv.client.post('/me/update', { is_private: true });
    const a = await newVerifiedUser(service, 'hopeful_a');
    const b = await newVerifiedUser(service, 'hopeful_b');
    await a.client.post('/users/gatekeeper/follow');
    await b.client.post('/users/gatekeeper/follow');
    await priv.client.post(`/me/follows/${a.user.id}/reject`);
    await b.client.post('/users/gatekeeper/unfollow');
    expect((await priv.client.get('/me/follow_requests')).body.result.followRequests).toEqual([]);
  });

  it('lists mutual follows as friends and drops them on a block', async () => {
    const x = await newVerifiedUser(service, 'friend_x');
    const y = await newVerifiedUser(service, 'friend_y');
    await x.client.post('/users/friend_y/follow');
    expect((await x.client.get('/me/friends')).body.result.friends).toEqual([]);
    await y.client.post('/users/friend_x/follow');
    expect(names((await x.client.get('/me/friends')).body.result.friends)).toEqual(['friend_y']);
    await y.client.post('/users/friend_x/block');
    expect((await x.client.get('/me/friends')).body.result.friends).toEqual([]);
    expect((await x.client.post('/users/friend_y/follow')).status).toBe(404);
  });
});

describe('profile sections', () => {
  it("answers a private account's posts, music and playlists only to followers", async () => {
    const owner = await newVerifiedUser(service, 'private_artist', { profileType: 'artist' });
    await owner.client.post('/me/update', { is_private: true });
    const stranger = await newVerifiedUser(service, 'outsider');
    for (const path of ['/users/private_artist/posts', '/users/private_artist/reposts', '/users/private_artist/discography',
      '/users/private_artist/playlists', '/music/users/private_artist/liked?type=songs', '/music/users/private_artist/following']) {
      expect((await stranger.client.get(path)).status, path).toBe(403);
    }
    await stranger.client.post('/users/private_artist/follow');
    await owner.client.post(`/me/follows/${stranger.user.id}/accept`);
    expect((await stranger.client.get('/users/private_artist/posts')).status).toBe(200);
  });

  it('pages own posts and answers the discography with its latest release first', async () => {
    const artist = await newVerifiedUser(service, 'disco_artist', { profileType: 'artist' });
    const db = service.svc.db;
    const now = nowIso();
    db.prepare(`INSERT INTO releases (id, owner_id, name, release_type, release_date, art_seed, created_at) VALUES ('rel_old1', ?, 'Old EP', 'ep', '2024-05-01', 's', ?)`).run(artist.user.id, now);
    db.prepare(`INSERT INTO releases (id, owner_id, name, release_type, release_date, art_seed, created_at) VALUES ('rel_new1', ?, 'New LP', 'album', '2026-01-10', 's', ?)`).run(artist.user.id, now);
    db.prepare(`INSERT INTO velto_tracks (id, owner_id, name, art_seed, audio_seed, duration_ms, release_date, created_at, updated_at)
      VALUES ('trk_single1', ?, 'Lone Single', 's', 1, 30000, '2025-03-03', ?, ?)`).run(artist.user.id, now, now);
    for (let i = 0; i < 5; i++) {
      db.prepare(`INSERT INTO posts (id, owner_id, kind, caption, velto_track_id, created_at) VALUES (?, ?, 'track', ?, 'trk_single1', ?)`)
        .run(newId('pst'), artist.user.id, `p${i}`, nowIso());
    }
    const disco = (await artist.client.get('/me/discography', { type: 'all', limit: 2 })).body;
    expect(disco.result.latest_release).toMatchObject({ id: 'rel_new1', type: 'album', title: 'New LP' });
    expect(disco.result.items.map((i: { id: string }) => i.id)).toEqual(['rel_new1', 'trk_single1']);
    const rest = (await artist.client.get('/me/discography', { type: 'all', limit: 2, cursor: disco.metadata.pagination.nextCursor })).body.result;
    expect(rest.items).toMatchObject([{ id: 'rel_old1', type: 'ep', release_date: '2024-05-01' }]);

    const first = (await artist.client.get('/me/posts', { limit: 3 })).body;
    const second = (await artist.client.get('/me/posts', { limit: 3, cursor: first.metadata.pagination.nextCursor })).body;
    const captions = [...first.result.posts, ...second.result.posts].map((p: { content: { caption: string } }) => p.content.caption);
    expect(captions).toEqual(['p4', 'p3', 'p2', 'p1', 'p0']);
    expect(first.result.posts[0].viewer).toEqual({ isLiked: false, isReposted: false });
  });
});

describe('reports', () => {
  it.each([
    ['post', { targetType: 'post', targetId: 'pst_1', reason: 'spam', reportedUserId: 'u_1', content: { source: 'feed' } }],
    ['comment', { targetType: 'comment', targetId: 'cmt_1', reason: 'rude', content: {}, status: 'open', priority: 'normal' }],
    ['user', { targetType: 'user', targetId: 'u_2', reason: 'impersonation', reportedUserId: 'u_2', content: { username: 'x' } }],
    ['feedback', { targetType: 'other', targetId: 'u_3', reason: 'love it', reportedUserId: 'u_3', content: { kind: 'feedback', source: 'settings' } }],
    ['error page', { targetType: 'other', targetId: 'u_3', reason: 'it broke', reportedUserId: 'u_3', content: { kind: 'issue', source: 'error_boundary', errorMessage: 'x', pageUrl: '/home' } }],
  ])('stores a %s report', async (_name, body) => {
    const { client } = await newVerifiedUser(service, `reporter_${_name.replace(' ', '_')}`);
    const res = await client.post('/reports/create', body);
    expect(res.status).toBe(200);
    const row = service.svc.db.prepare('SELECT target_type, reason, content_json FROM reports WHERE id = ?').get(res.body.result.report.id) as Record<string, string>;
    expect(row).toMatchObject({ target_type: body.targetType, reason: body.reason });
    expect(JSON.parse(row.content_json!)).toEqual(body.content);
  });

  it('refuses a report without a reason', async () => {
    const { client } = await newVerifiedUser(service, 'reasonless');
    expect((await client.post('/reports/create', { targetType: 'post', targetId: 'p', reason: ' ' })).status).toBe(400);
  });
});

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, demoClient, newVerifiedUser, startTestService, TINY_JPEG, userByName } from '../test-support.ts';

let service: RunningService;
let demo: Client;

beforeAll(async () => {
  service = await startTestService();
  demo = await demoClient(service);
});
afterAll(async () => {
  await service?.close();
});

const put = (url: string, body: Buffer, type = 'image/jpeg') =>
  fetch(url, { method: 'PUT', headers: { 'content-type': type }, body: new Uint8Array(body) });

describe('own profile', () => {
  it('reads the full own record with its settings', async () => {
    const res = await demo.get('/me');
    expect(res.body.result.user).toMatchObject({
      username: 'demo', email: 'demo@velto.test', allow_messages_from: 'all', allow_group_invites: true,
      followers_count: expect.any(Number), following_count: expect.any(Number), badges: expect.any(Array),
    });
  });

  it('saves the edited fields and refuses invalid ones with a sentence, naming the field in the details', async () => {
    const { client } = await newVerifiedUser(service, 'editor_one');
    const ok = await client.post('/me/update', {
      displayName: 'Edit Or', bio: 'line one\nline two', location_name: 'Oslo', is_private: true, allow_messages_from: 'friends',
      allow_group_invites: false, spotify_account: 'editor', instagram_handle: 'ed', tiktok_handle: '',
    });
    expect(ok.status).toBe(200);
    expect(ok.body.result.user).toMatchObject({
      display_name: 'Edit Or', bio: 'line one\nline two', is_private: true, allow_messages_from: 'friends', allow_group_invites: false, tiktok_handle: null,
    });
    const cases: [Record<string, unknown>, string][] = [
      [{ displayName: 'x'.repeat(21) }, 'Display names are at most 20 characters.'],
      [{ allow_messages_from: 'everyone' }, 'The message setting must be one of: all, followers, friends, none.'],
      [{ is_private: 'yes' }, 'The private account setting must be true or false.'],
      [{ profile_song_id: 'nope_123' }, 'That song is not available.'],
    ];
    for (const [body, message] of cases) {
      const res = await client.post('/me/update', body);
      expect(res.status).toBe(400);
      expect(res.body.error).toMatchObject({ message, details: { field: Object.keys(body)[0] } });
    }
  });

  it('locks the profile type for 14 days after a change', async () => {
    const { client } = await newVerifiedUser(service, 'type_changer');
    const res = await client.post('/me/update', { profile_type: 'dj' });
    expect(res.status).toBe(409);
    expect(res.body.error.code).toBe('PROFILE_TYPE_LOCKED');
    service.svc.db.prepare(`UPDATE users SET type_updated_at = '2020-01-01T00:00:00.000Z' WHERE username = 'type_changer'`).run();
    expect((await client.post('/me/update', { profile_type: 'dj' })).body.result.user.profile_type).toBe('dj');
  });

  it('lets pending requests in when an account goes public', async () => {
    const { client: owner } = await newVerifiedUser(service, 'was_private');
    await owner.post('/me/update', { is_private: true });
    await demo.post('/users/was_private/follow');
    expect(service.svc.db.prepare(`SELECT status FROM follows WHERE followee_id = ?`).get(userByName(service, 'was_private').id)).toEqual({ status: 'pending' });
    await owner.post('/me/update', { is_private: false });
    expect(service.svc.db.prepare(`SELECT status FROM follows WHERE followee_id = ?`).get(userByName(service, 'was_private').id)).toEqual({ status: 'accepted' });
  });
});

describe('avatar uploads', () => {
  it('uploads to the signed address and sets the avatar to the stored object, not the URL the client names', async () => {
    const { client } = await newVerifiedUser(service, 'has_face');
    const grant = (await client.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    expect(grant).toMatchObject({ maxBytes: expect.any(Number), contentType: 'image/jpeg', objectKey: expect.any(String), avatarUrl: expect.any(String) });
    const up = await put(grant.uploadUrl, TINY_JPEG);
    expect(up.status).toBe(200);
    const set = await client.patch('/auth/me/avatar', { objectKey: grant.objectKey, avatarUrl: 'https://evil.example/me.jpg' });
    expect(set.status).toBe(200);
    expect(set.body.result.avatarUrl).toBe(grant.avatarUrl);
    const me = await client.get('/me');
    expect(me.body.result.user.avatar_url).toBe(grant.avatarUrl);
    const served = await fetch(grant.avatarUrl);
    expect(served.headers.get('content-type')).toBe('image/jpeg');
    expect(Buffer.from(await served.arrayBuffer()).equals(TINY_JPEG)).toBe(true);
  });

  it('refuses an object key that another user was given, or that was never uploaded', async () => {
    const { client: a } = await newVerifiedUser(service, 'key_owner');
    const { client: b } = await newVerifiedUser(service, 'key_thief');
    const grant = (await a.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    expect((await a.patch('/auth/me/avatar', { objectKey: grant.objectKey })).status).toBe(400);
    await put(grant.uploadUrl, TINY_JPEG);
    expect((await b.patch('/auth/me/avatar', { objectKey: grant.objectKey })).status).toBe(400);
  });

  it.each([
    ['a tampered signature', (u: URL) => u.searchParams.set('sig', 'A'.repeat(43)), 403],
    ['a changed size limit', (u: URL) => u.searchParams.set('max', '999999999'), 403],
    ['an expired address', (u: URL) => u.searchParams.set('exp', '1000'), 403],
    ['another object key', (u: URL) => { u.pathname = u.pathname.replace(/[^/]+\.jpg$/, 'other.jpg'); }, 403],
  ])('refuses %s', async (_name, tamper, status) => {
    const grant = (await demo.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    const url = new URL(grant.uploadUrl);
    tamper(url);
    expect((await put(url.toString(), TINY_JPEG)).status).toBe(status);
  });

  it('refuses a grant whose stored expiry has passed, even with a valid signature', async () => {
    const grant = (await demo.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    service.svc.db.prepare('UPDATE uploads SET expires_at = ? WHERE object_key = ?').run(new Date(Date.now() - 1000).toISOString(), grant.objectKey);
    const res = await put(grant.uploadUrl, TINY_JPEG);
    expect(res.status).toBe(403);
    expect((await res.json()).error.code).toBe('UPLOAD_SIGNATURE_INVALID');
  });

  it('takes one upload per signature', async () => {
    const grant = (await demo.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    expect((await put(grant.uploadUrl, TINY_JPEG)).status).toBe(200);
    const again = await put(grant.uploadUrl, TINY_JPEG);
    expect(again.status).toBe(403);
  });

  it('refuses an oversize file and a file that is not the promised type, and keeps the grant usable', async () => {
    const grant = (await demo.post('/me/update', { update_avatar: true })).body.result.avatarUpload;
    const big = Buffer.concat([TINY_JPEG, Buffer.alloc(grant.maxBytes)]);
    expect((await put(grant.uploadUrl, big)).status).toBe(413);
    expect((await put(grant.uploadUrl, Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'))).status).toBe(415);
    expect((await put(grant.uploadUrl, TINY_JPEG, 'image/png')).status).toBe(415);
    expect((await put(grant.uploadUrl, TINY_JPEG)).status).toBe(200);
  });
});

describe('other profiles and privacy', () => {
  it('shows a private account only in outline to a non-follower, and fully to a follower', async () => {
    const { client: owner } = await newVerifiedUser(service, 'quiet_one');
    await owner.post('/me/update', { is_private: true, bio: 'hello' });
    const { client: stranger } = await newVerifiedUser(service, 'stranger');
    const seen = await stranger.get('/users/quiet_one');
    expect(seen.body.result.user).toMatchObject({ username: 'quiet_one', is_private: true, profile_song: null });
    expect(seen.body.result.user.allow_messages_from).toBeUndefined();
    expect(seen.body.result.user.email).toBeUndefined();
    expect(seen.body.result.viewer).toMatchObject({ isFollowing: false, outgoingFollowRequest: false, isBlocked: false, isSelf: false });
    await stranger.post('/users/quiet_one/follow');
    expect((await stranger.get('/users/quiet_one')).body.result.viewer.outgoingFollowRequest).toBe(true);
  });

  it('hides each side of a block from the other', async () => {
    const { client: a } = await newVerifiedUser(service, 'blocker_a');
    const { client: b } = await newVerifiedUser(service, 'blocked_b');
    expect((await a.post('/users/blocked_b/block')).status).toBe(200);
    expect((await b.get('/users/blocker_a')).status).toBe(404);
    const fromBlocker = await a.get('/users/blocked_b');
    expect(fromBlocker.body.result.viewer.isBlocked).toBe(true);
    expect((await a.post('/users/blocked_b/unblock')).status).toBe(200);
    expect((await b.get('/users/blocker_a')).status).toBe(200);
  });

  it('answers 404 for an unknown user', async () => {
    const res = await demo.get('/users/no_such_person');
    expect(res.status).toBe(404);
  });
});

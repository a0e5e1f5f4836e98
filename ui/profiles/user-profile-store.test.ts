import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, jsonResponse, type SeenRequest } from '../core/api/fake-fetch.ts';
import { relationOf } from './profile-record.ts';
import { useUserProfileStore } from './user-profile-store.ts';

const pathOf = (request: SeenRequest) => new URL(request.url, 'http://x').pathname;
const store = () => useUserProfileStore.getState();
const entry = (username: string) => store().byUsername[username];
const answer = (username: string, viewer: Record<string, boolean> = {}, user: Record<string, unknown> = {}) =>
  envelope({ user: { id: `id_${username}`, username, ...user }, viewer });

beforeEach(() => store().reset());
afterEach(() => vi.unstubAllGlobals());

describe('loading a profile by username', () => {
  it.each<[string, () => Response | Promise<Response>, { name: string | null; error: string | null }]>([
    ['a profile', () => answer('nia', {}, { display_name: 'Nia' }), { name: 'Nia', error: null }],
    ['an unknown user', () => failure(404, 'NOT_FOUND', 'User not found'), { name: null, error: 'User not found' }],
    ['an answer without user.id', () => envelope({ user: { username: 'nia' } }), { name: null, error: 'Couldnt load profile' }],
    ['an unreachable service', () => Promise.reject(new TypeError('Failed to fetch')), { name: null, error: 'Couldnt load profile' }],
  ])('%s', async (_name, reply, shown) => {
    installFakeFetch(reply);
    const opening = store().open('nia');
    expect(entry('nia')).toEqual({ loaded: null, loading: true, error: null });
    await opening;
    expect(entry('nia')).toMatchObject({ loading: false, error: shown.error });
    expect(entry('nia')!.loaded?.user.display_name ?? null).toBe(shown.name);
  });

  it('starts every opening from nothing, and a reload keeps the held profile until its answer', async () => {
    const reload = deferred<Response>();
    let calls = 0;
    installFakeFetch(() => (++calls === 2 ? reload.promise : answer('nia', {}, { display_name: `Nia ${calls}` })));
    await store().open('nia');
    const reloading = store().reload('nia');
    expect(entry('nia')).toMatchObject({ loading: true, loaded: { user: { display_name: 'Nia 1' } } });
    reload.resolve(answer('nia', {}, { display_name: 'Nia 2' }));
    await reloading;
    expect(entry('nia')!.loaded!.user.display_name).toBe('Nia 2');
    const opening = store().open('nia');
    expect(entry('nia')).toEqual({ loaded: null, loading: true, error: null });
    await opening;
    expect(entry('nia')!.loaded!.user.display_name).toBe('Nia 3');
  });

  it('applies only the latest answer of one username; an earlier one that arrives later is dropped', async () => {
    const answers = [deferred<Response>(), deferred<Response>()];
    let calls = 0;
    installFakeFetch(() => answers[calls++]!.promise);
    const first = store().open('nia');
    const second = store().reload('nia');
    answers[1]!.resolve(answer('nia', { isFollowing: true }));
    await second;
    answers[0]!.resolve(answer('nia'));
    await first;
    expect(relationOf(entry('nia')!.loaded!).following).toBe(true);
  });

  it('writes each answer under its own username only, and nothing once the page closed', async () => {
    const sam = deferred<Response>();
    installFakeFetch((request) => (pathOf(request) === '/api/users/sam' ? sam.promise : answer('uma')));
    const loadingSam = store().open('sam');
    store().close('sam');
    await store().open('uma');
    sam.resolve(answer('sam'));
    await loadingSam;
    expect(Object.keys(store().byUsername)).toEqual(['uma']);
    expect(entry('uma')!.loaded!.user.username).toBe('uma');
  });

  it.each([
    ['a public account the viewer does not follow', false, {}, { privateView: false, followLabel: 'Follow' }],
    ['a private account the viewer does not follow', true, {}, { privateView: true, followLabel: 'Follow' }],
    ['a private account with a request waiting', true, { outgoingFollowRequest: true }, { privateView: true, followLabel: 'Requested' }],
    ['a private account the viewer follows', true, { isFollowing: true }, { privateView: false, followLabel: 'Following' }],
    ['a private account that is the viewer', true, { isSelf: true }, { privateView: false, followLabel: 'Follow' }],
    ['a blocked account', false, { isBlocked: true }, { blocked: true, followLabel: 'Follow' }],
  ])('reads %s', async (_name, isPrivate, viewer, relation) => {
    installFakeFetch(() => answer('nia', viewer, { is_private: isPrivate }));
    await store().open('nia');
    expect(relationOf(entry('nia')!.loaded!)).toMatchObject(relation);
  });
});

describe('follow and block', () => {
  // Each case: the viewer before, the answer to the relationship call, what the store sends and what it shows after.
  it.each<[string, Record<string, boolean>, () => Response | Promise<Response>, { call: string; error: string | null; label: string; reloaded: boolean }]>([
    ['follow accepted', {}, () => envelope({}), { call: '/api/users/nia/follow', error: null, label: 'Requested', reloaded: true }],
    ['unfollow accepted', { isFollowing: true }, () => envelope({}), { call: '/api/users/nia/unfollow', error: null, label: 'Follow', reloaded: true }],
    ['a waiting request withdrawn', { outgoingFollowRequest: true }, () => envelope({}), { call: '/api/users/nia/unfollow', error: null, label: 'Follow', reloaded: true }],
    ['follow refused', {}, () => failure(429, 'SLOW', 'Slow down'), { call: '/api/users/nia/follow', error: 'Slow down', label: 'Follow', reloaded: false }],
    ['unfollow unreachable', { isFollowing: true }, () => Promise.reject(new TypeError('Failed to fetch')), { call: '/api/users/nia/unfollow', error: 'Failed to fetch', label: 'Following', reloaded: false }],
  ])('%s', async (_name, before, reply, expected) => {
    let after: Record<string, boolean> = before;
    const seen = installFakeFetch((request) => {
      if (pathOf(request) === '/api/users/nia') return answer('nia', after, { is_private: true });
      after = pathOf(request).endsWith('/follow') ? { outgoingFollowRequest: true } : {};
      return reply();
    });
    await store().open('nia');
    const accepted = vi.fn();
    const outcome = await store().toggleFollow('nia', accepted).then(
      () => null,
      (error: unknown) => (error as Error).message,
    );
    expect(outcome).toBe(expected.error);
    expect(seen.filter((request) => request.method === 'POST').map(pathOf)).toEqual([expected.call]);
    expect(seen.filter((request) => pathOf(request) === '/api/users/nia')).toHaveLength(expected.reloaded ? 2 : 1);
    expect(accepted).toHaveBeenCalledTimes(expected.reloaded ? 1 : 0);
    expect(relationOf(entry('nia')!.loaded!).followLabel).toBe(expected.label);
  });

  it('a follow answered after its page closed reloads nothing and leaves the next username alone', async () => {
    const followed = deferred<Response>();
    const seen = installFakeFetch((request) => (pathOf(request) === '/api/users/ana/follow' ? followed.promise : answer(pathOf(request).split('/').pop()!)));
    await store().open('ana');
    const following = store().toggleFollow('ana');
    store().close('ana');
    await store().open('ben');
    followed.resolve(envelope({}));
    await following;
    expect(seen.map(pathOf)).toEqual(['/api/users/ana', '/api/users/ana/follow', '/api/users/ben']);
    expect(Object.keys(store().byUsername)).toEqual(['ben']);
  });

  it.each([
    ['an unblock answered with success false', () => jsonResponse(200, { success: false, error: { code: 'NOPE', message: 'Unblock is not allowed' } }), 'Unblock is not allowed'],
    ['an unblock answered with success false and no message', () => jsonResponse(200, { success: false }), 'unblock refused'],
  ])('%s is a failure and reloads nothing', async (_name, reply, message) => {
    const seen = installFakeFetch((request) => (pathOf(request) === '/api/users/nia/unblock' ? reply() : answer('nia', { isBlocked: true })));
    await store().open('nia');
    await expect(store().setBlocked('nia', false)).rejects.toThrow(message);
    expect(seen.map(pathOf)).toEqual(['/api/users/nia', '/api/users/nia/unblock']);
    expect(relationOf(entry('nia')!.loaded!).blocked).toBe(true);
  });

  it('a block accepted reloads the profile and shows what the service made of it', async () => {
    let blocked = false;
    installFakeFetch((request) => {
      if (pathOf(request) === '/api/users/nia/block') blocked = true;
      return pathOf(request) === '/api/users/nia' ? answer('nia', { isBlocked: blocked }) : envelope({});
    });
    await store().open('nia');
    await store().setBlocked('nia', true);
    expect(relationOf(entry('nia')!.loaded!).blocked).toBe(true);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch } from '../core/api/fake-fetch.ts';
import { ME_FRESH_MS, PROFILE_CACHE_KEY, useProfileStore, VERIFY_FIRST_TEXT } from './profile-store.ts';
import { profileFixture } from './test-profile.ts';

const ME = { id: 'u1', username: 'demo', display_name: 'Demo', followers_count: 3 };
const ME_RECORD = profileFixture(ME);

function meCalls(seen: { url: string }[]) {
  return seen.filter((r) => r.url === '/api/me').length;
}

beforeEach(() => useProfileStore.getState().reset());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('loadMe', () => {
  it('fetches once within three minutes, again after, and always when forced', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const seen = installFakeFetch(() => envelope({ user: ME }));
    const { loadMe } = useProfileStore.getState();
    await loadMe();
    await loadMe();
    expect(meCalls(seen)).toBe(1);
    await loadMe(true);
    expect(meCalls(seen)).toBe(2);
    vi.setSystemTime(Date.now() + ME_FRESH_MS);
    await loadMe();
    expect(meCalls(seen)).toBe(3);
  });

  it('drops an unforced call while one runs; a forced one waits for it and loads again', async () => {
    const answers = [deferred<Response>(), deferred<Response>()];
    const seen = installFakeFetch(() => answers[seen.length - 1]!.promise);
    const first = useProfileStore.getState().loadMe();
    expect(useProfileStore.getState().isInitialLoading).toBe(true);
    await useProfileStore.getState().loadMe();
    const forced = [useProfileStore.getState().loadMe(true), useProfileStore.getState().loadMe(true)];
    expect(meCalls(seen)).toBe(1);
    answers[0]!.resolve(envelope({ user: ME }));
    await first;
    await vi.waitFor(() => expect(meCalls(seen)).toBe(2));
    const saved = { ...ME, display_name: 'Saved' };
    answers[1]!.resolve(envelope({ user: saved }));
    await Promise.all(forced);
    expect(meCalls(seen)).toBe(2);
    expect(useProfileStore.getState()).toMatchObject({ me: saved, isInitialLoading: false, isRefreshing: false, error: null });
  });

  it('an identical answer keeps the held object and only moves meLoadedAt', async () => {
    installFakeFetch(() => envelope({ user: { ...ME } }));
    useProfileStore.setState({ me: ME_RECORD, meLoadedAt: 5 });
    const held = useProfileStore.getState().me;
    const refreshing = useProfileStore.getState().loadMe(true);
    expect(useProfileStore.getState().isRefreshing).toBe(true);
    await refreshing;
    expect(useProfileStore.getState().me).toBe(held);
    expect(useProfileStore.getState().meLoadedAt).toBeGreaterThan(5);
  });

  it.each([
    ['EMAIL_NOT_VERIFIED', () => failure(403, 'EMAIL_NOT_VERIFIED', 'Email not verified'), VERIFY_FIRST_TEXT],
    ['another service error', () => failure(500, 'INTERNAL', 'Something broke'), 'Something broke'],
    ['a transport failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Couldnt load your profile'],
    ['an answer without a user', () => envelope({}), 'Couldnt load your profile'],
  ])('%s gives its text and keeps the held record', async (_name, answer, text) => {
    installFakeFetch(answer);
    useProfileStore.setState({ me: ME_RECORD, meLoadedAt: 1 });
    await useProfileStore.getState().loadMe(true);
    expect(useProfileStore.getState()).toMatchObject({ me: ME_RECORD, meLoadedAt: 1, error: text, isRefreshing: false });
  });
});

describe('sign-out', () => {
  it('a load that finishes after reset writes nothing into the next state or the cache', async () => {
    const answer = deferred<Response>();
    installFakeFetch(() => answer.promise);
    const loading = useProfileStore.getState().loadMe();
    useProfileStore.getState().reset();
    answer.resolve(envelope({ user: ME }));
    await loading;
    expect(useProfileStore.getState()).toMatchObject({ me: null, meLoadedAt: null, isInitialLoading: false, error: null });
    expect(JSON.parse(localStorage.getItem(PROFILE_CACHE_KEY) ?? '')).toEqual({ state: { me: null, meLoadedAt: null }, version: 0 });
  });

  it('a failure that arrives after reset leaves no error behind', async () => {
    const answer = deferred<Response>();
    installFakeFetch(() => answer.promise);
    const loading = useProfileStore.getState().loadMe();
    useProfileStore.getState().reset();
    answer.reject(new TypeError('Failed to fetch'));
    await loading;
    expect(useProfileStore.getState().error).toBeNull();
  });
});

describe('persistence', () => {
  it('saves only me and meLoadedAt, and restores them at start', async () => {
    installFakeFetch(() => envelope({ user: ME }));
    await useProfileStore.getState().loadMe();
    const record = JSON.parse(localStorage.getItem(PROFILE_CACHE_KEY) ?? '') as { state: Record<string, unknown>; version: number };
    expect(Object.keys(record.state).sort()).toEqual(['me', 'meLoadedAt']);
    expect(record.state.me).toEqual(ME_RECORD);

    vi.resetModules();
    const fresh = (await import('./profile-store.ts')).useProfileStore;
    expect(fresh.getState()).toMatchObject({ me: ME_RECORD, meLoadedAt: record.state.meLoadedAt, isInitialLoading: false, error: null });
  });
});

describe('restoring', () => {
  it('a cached record is normalised when it is restored', async () => {
    localStorage.setItem(PROFILE_CACHE_KEY, JSON.stringify({ state: { me: { id: 'u1', username: ['x'], bio: { a: 1 } }, meLoadedAt: 9 }, version: 0 }));
    vi.resetModules();
    const fresh = (await import('./profile-store.ts')).useProfileStore;
    expect(fresh.getState().me).toEqual(profileFixture({ id: 'u1' }));
    expect(fresh.getState().me).toMatchObject({ username: null, bio: null });
  });
});

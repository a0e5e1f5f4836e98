import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetAccountStores } from '../core/session/account-stores.ts';
import { cursorQuery, useAppleMusicStore } from './apple-music-store.ts';
import { fail, fakeService as service, type Answer } from './test-service.ts';

const store = () => useAppleMusicStore.getState();
const song = (id: string, source = 'apple_music') => ({ id, name: `Song ${id}`, source, source_id: `s${id}` });
const paged = (key: string, items: unknown[], nextCursor: string | null = null): (() => Answer) => () => ({
  body: { success: true, result: { [key]: items }, metadata: { pagination: { nextCursor, hasMore: nextCursor !== null } } },
});

beforeEach(() => {
  store().forgetAccount();
  useAppleMusicStore.setState({ trendingSongs: [], trendingAlbums: [], trendingArtists: [], trendingLoadedAt: null, trendingError: null });
});
afterEach(() => vi.unstubAllGlobals());

describe('cursor decoding', () => {
  it.each([
    ['a JSON object', '{"cursorScore":3.5,"cursorCreatedAt":"2026-01-02T00:00:00Z","cursorId":"s9"}', { cursorScore: 3.5, cursorCreatedAt: '2026-01-02T00:00:00Z', cursorId: 's9' }],
    ['a date text', '2026-01-02T00:00:00Z', { cursorCreatedAt: '2026-01-02T00:00:00Z' }],
    ['a number', '42', { cursorCreatedAt: '42' }],
    ['"null"', 'null', { cursorCreatedAt: 'null' }],
    ['nothing', null, {}],
  ])('%s', (_name, cursor, expected) => {
    const query = Object.fromEntries(Object.entries(cursorQuery(cursor)).filter(([, v]) => v !== undefined));
    expect(query).toEqual(expected);
  });

  it('sends the three keys of an object cursor on a browse page', async () => {
    const { trendingPage } = await import('./apple-music-store.ts');
    const svc = service({ 'GET /music/library/albums': paged('albums', []) });
    await trendingPage('albums', 20, '{"cursorScore":1,"cursorCreatedAt":"t","cursorId":"a1"}');
    expect(Object.fromEntries(svc.queries[0]!)).toEqual({ limit: '20', windowDays: '14', cursorScore: '1', cursorCreatedAt: 't', cursorId: 'a1' });
  });
});

describe('the user songs', () => {
  it('keeps only Apple Music songs; velto-only lists leave both rails empty', async () => {
    service({ 'GET /music/me/liked': paged('songs', [song('1', 'velto'), song('2')]), 'GET /music/me/saved': paged('songs', [song('3', 'velto')]) });
    await store().loadMyMusic();
    expect(store().likedSongs.map((s) => s.id)).toEqual(['2']);
    expect(store().savedSongs).toEqual([]);
  });

  it('a failure keeps the lists and shows the message', async () => {
    const svc = service({ 'GET /music/me/liked': paged('songs', [song('2')]), 'GET /music/me/saved': paged('songs', []) });
    await store().loadMyMusic();
    svc.routes['GET /music/me/saved'] = fail(500, 'Library is down');
    await store().loadMyMusic(true);
    expect(store().likedSongs.map((s) => s.id)).toEqual(['2']);
    expect(store().musicError).toBe('Library is down');
  });

  it('sign-out forgets the lists and their time, and drops an answer still on its way', async () => {
    const svc = service({ 'GET /music/me/liked': paged('songs', [song('2')]), 'GET /music/me/saved': paged('songs', [song('4')]) });
    await store().loadMyMusic();
    svc.hold();
    const late = store().loadMyMusic(true);
    resetAccountStores();
    svc.release();
    await late;
    expect(store()).toMatchObject({ likedSongs: [], savedSongs: [], musicLoadedAt: null, isLoadingMusic: false });
  });
});

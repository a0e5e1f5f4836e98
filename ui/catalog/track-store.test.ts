import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService as service, ok } from './test-service.ts';
import { TRACK_FRESH_MS, useTrackStore } from './track-store.ts';

const velto = (fields: Record<string, unknown> = {}) => ({ track: { id: 't1', name: 'Night Drive', like_count: 3, ...fields }, viewer: { isLiked: false, isSaved: false } });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const store = () => useTrackStore.getState();

beforeEach(() => {
  store().reset();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000_000);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('loading', () => {
  it('sends one request for two openings within 90 s; later shows the held detail while refreshing', async () => {
    const svc = service({ 'GET /music/velto/songs/t1': ok(velto()) });
    await store().loadVelto('t1');
    await store().loadVelto('t1');
    expect(svc.calls).toHaveLength(1);
    const first = store().byKey['velto:t1'];
    expect(first?.detail.track.name).toBe('Night Drive');

    vi.setSystemTime(1_000_000 + TRACK_FRESH_MS);
    svc.hold();
    const refreshing = store().loadVelto('t1');
    expect(store().refreshingKeys['velto:t1']).toBe(true);
    expect(store().loadingKeys['velto:t1']).toBeUndefined();
    expect(store().byKey['velto:t1']).toBe(first);
    svc.release();
    await refreshing;
    expect(svc.calls).toHaveLength(2);
    // An identical answer keeps the entry's detail object: views bound to it do not redraw.
    expect(store().byKey['velto:t1']?.detail).toBe(first?.detail);
    expect(store().byKey['velto:t1']?.loadedAt).toBe(1_000_000 + TRACK_FRESH_MS);
  });

  it('sends nothing for a forced load while one for the same key runs', async () => {
    const svc = service({ 'GET /music/velto/songs/t1': ok(velto()) });
    svc.hold();
    const first = store().loadVelto('t1');
    expect(store().loadingKeys['velto:t1']).toBe(true);
    await store().loadVelto('t1', true);
    svc.release();
    await first;
    expect(svc.calls).toHaveLength(1);
    expect(store().loadingKeys['velto:t1']).toBeUndefined();
  });

  it('replaces the entry when the reload differs', async () => {
    let name = 'One';
    service({ 'GET /music/velto/songs/t1': () => ({ body: { success: true, result: velto({ name }) } }) });
    await store().loadVelto('t1');
    name = 'Two';
    await store().loadVelto('t1', true);
    expect(store().byKey['velto:t1']?.detail.track.name).toBe('Two');
  });

  it.each([
    ['the service message', { status: 404, body: { success: false, error: { code: 'NOT_FOUND', message: 'Track not found here' } } }, 'Track not found here'],
    ['the fixed text for an answer without a track', { status: 200, body: { success: true, result: { track: null } } }, 'Couldnt load track'],
  ])('stores %s when a first load fails', async (_label, answer, text) => {
    service({ 'GET /music/velto/songs/t1': () => answer });
    await store().loadVelto('t1');
    expect(store().errorsByKey['velto:t1']).toBe(text);
    expect(store().byKey['velto:t1']).toBeUndefined();
    expect(store().loadingKeys['velto:t1']).toBeUndefined();
  });

  it('keeps the held entry when a refresh fails', async () => {
    let fail = false;
    service({
      'GET /music/velto/songs/t1': () => (fail ? { status: 500, body: { success: false, error: { message: 'Down' } } } : { body: { success: true, result: velto() } }),
    });
    await store().loadVelto('t1');
    const held = store().byKey['velto:t1'];
    fail = true;
    await store().loadVelto('t1', true);
    expect(store().byKey['velto:t1']).toBe(held);
    expect(store().errorsByKey['velto:t1']).toBe('Down');
  });

  it('loads any catalogue song under the kind apple with its encoded outside id', async () => {
    const svc = service({ 'GET /music/apple/songs/a%20b': ok({ track: { id: 'svc-9', source: 'spotify', source_id: 'a b' }, viewer: {} }) });
    await store().loadApple('a b');
    expect(svc.calls[0]?.path).toBe('/music/apple/songs/a%20b');
    expect(store().byKey['apple:a b']).toMatchObject({ kind: 'apple', key: 'apple:a b' });
  });
});

describe('likes and saves', () => {
  it.each([
    ['liking a song without a count sets it to 1', 'toggleLike', {}, { isLiked: false }, 'like_count', 1, true],
    ['unliking a song whose count is 0 leaves it at 0', 'toggleLike', { like_count: 0 }, { isLiked: true }, 'like_count', 0, false],
    ['saving moves the save count up', 'toggleSave', { save_count: 4 }, { isSaved: false }, 'save_count', 5, true],
  ] as const)('%s', async (_label, op, track, viewer, counter, count, flag) => {
    const svc = service({ 'GET /music/velto/songs/t1': ok({ track: { id: 't1', ...track }, viewer }) });
    svc.calls.length = 0;
    await store().loadVelto('t1');
    store()[op]('velto', 't1');
    const detail = store().byKey['velto:t1']?.detail;
    expect((detail?.track as unknown as Record<string, unknown>)[counter]).toBe(count);
    expect(Object.values(detail?.viewer ?? {})).toContain(flag);
  });

  it('likes a catalogue song through the catalogue endpoint with the service id', async () => {
    const svc = service({
      'GET /music/apple/songs/144': ok({ track: { id: 'svc-9', source_id: '144', like_count: 2 }, viewer: { isLiked: false } }),
      'POST /music/songs/svc-9/like': ok(null),
    });
    await store().loadApple('144');
    store().toggleLike('apple', '144');
    await settle();
    expect(svc.calls.at(-1)).toEqual({ method: 'POST', path: '/music/songs/svc-9/like' });
    expect(store().byKey['apple:144']?.detail).toMatchObject({ viewer: { isLiked: true }, track: { like_count: 3 } });
  });

  it('moves the flag and the count back when the call fails', async () => {
    service({
      'GET /music/velto/songs/t1': ok(velto({ like_count: 3 })),
      'POST /music/velto/songs/t1/like': () => ({ status: 500, body: { success: false, error: { message: 'Nope' } } }),
    });
    await store().loadVelto('t1');
    store().toggleLike('velto', 't1');
    expect(store().byKey['velto:t1']?.detail).toMatchObject({ viewer: { isLiked: true }, track: { like_count: 4 } });
    await settle();
    expect(store().byKey['velto:t1']?.detail).toMatchObject({ viewer: { isLiked: false }, track: { like_count: 3 } });
  });

  it('does nothing for a track that is not loaded', () => {
    const svc = service({});
    store().toggleLike('velto', 'unknown');
    expect(svc.calls).toEqual([]);
  });
});

describe('sign-out', () => {
  it('keeps the tracks but forgets the viewer flags and their freshness, so the next account reloads', async () => {
    const { resetAccountStores } = await import('../core/session/account-stores.ts');
    const svc = service({ 'GET /music/velto/songs/t1': ok({ ...velto(), viewer: { isLiked: true, isSaved: true } }) });
    await store().loadVelto('t1');
    resetAccountStores();
    expect(store().byKey['velto:t1']?.detail.track.name).toBe('Night Drive');
    expect(store().byKey['velto:t1']?.detail.viewer).toEqual({});
    svc.routes['GET /music/velto/songs/t1'] = ok(velto());
    await store().loadVelto('t1');
    expect(svc.calls).toHaveLength(2);
  });
});

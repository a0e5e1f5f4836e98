import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fail, fakeService as service, ok } from './test-service.ts';
import { PLAYLIST_CACHE_KEY, readPlaylistSummary, usePlaylistStore } from './playlist-store.ts';

const NOW = 10_000_000;
const store = () => usePlaylistStore.getState();
const raw = (id: string, fields: Record<string, unknown> = {}) => ({ id, name: `List ${id}`, track_count: 2, ...fields });
const summary = (id: string, fields: Record<string, unknown> = {}) => readPlaylistSummary(raw(id, fields))!;
const listAnswer = (ids: string[], more = false, cursor: string | null = null) =>
  ok({ playlists: ids.map((id) => raw(id)), pagination: { hasMore: more, nextCursor: cursor } });
const item = (id: string, trackId = `t-${id}`) => ({ id, track: { id: trackId, name: `Song ${trackId}`, music_url: `https://audio/${trackId}.m4a` } });
const detailAnswer = (id: string, itemIds: string[], more = false, cursor: string | null = null, fields: Record<string, unknown> = {}) =>
  ok({ playlist: { id, name: `List ${id}`, owner_id: 'u1', items: itemIds.map((i) => item(i)), pagination: { hasMore: more, nextCursor: cursor }, ...fields } });

beforeEach(() => {
  store().reset();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the user list', () => {
  it.each([
    ['held 1 minute ago: no request', [summary('a')], 60_000, 0, false],
    ['held 3 minutes ago: reloads in the background with the old list shown', [summary('a')], 180_000, 1, true],
    ['empty and loaded seconds ago: loads', [], 5_000, 1, false],
  ])('%s', async (_name, list, age, requests, refreshing) => {
    usePlaylistStore.setState({ myPlaylists: list, myPlaylistsLoadedAt: NOW - age });
    const svc = service({ 'GET /me/playlists': listAnswer(['b']) });
    svc.hold();
    const load = store().loadMyPlaylists();
    expect(store().isRefreshingMyPlaylists).toBe(refreshing);
    if (refreshing) expect(store().myPlaylists).toBe(list);
    svc.release();
    await load;
    expect(svc.calls).toHaveLength(requests);
    if (requests) expect(svc.queries[0]?.get('limit')).toBe('30');
  });

  it('keeps the list object for an identical reload and replaces it for a changed one', async () => {
    const svc = service({ 'GET /me/playlists': listAnswer(['a', 'b']) });
    await store().loadMyPlaylists();
    const first = store().myPlaylists;
    await store().loadMyPlaylists(true);
    expect(store().myPlaylists).toBe(first);
    svc.routes['GET /me/playlists'] = listAnswer(['a']);
    await store().loadMyPlaylists(true);
    expect(store().myPlaylists.map((p) => p.id)).toEqual(['a']);
  });

  it('appends a next page merged by id and keeps its cursor', async () => {
    const svc = service({ 'GET /me/playlists': listAnswer(['a', 'b'], true, 'c1') });
    await store().loadMyPlaylists();
    svc.routes['GET /me/playlists'] = listAnswer(['b', 'c'], false, null);
    await store().loadMoreMyPlaylists();
    expect(svc.queries[1]?.get('cursor')).toBe('c1');
    expect(store().myPlaylists.map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(store().myPlaylistsHasMore).toBe(false);
  });

  it.each([
    ['the service words for its refusal', fail(403, 'Not allowed'), 'Not allowed'],
    ['the fixed text for a malformed answer', () => ({ status: 400, body: 'oops' }), 'Request failed (400)'],
  ])('a failed load stores %s and never throws', async (_name, answer, text) => {
    service({ 'GET /me/playlists': answer });
    await expect(store().loadMyPlaylists()).resolves.toBeUndefined();
    expect(store().myPlaylistsError).toBe(text);
    expect(store().isLoadingMyPlaylists).toBe(false);
  });

  it('a dropped connection gives "Couldnt load playlists"', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await store().loadMyPlaylists();
    expect(store().myPlaylistsError).toBe('Couldnt load playlists');
  });

  it('drops an answer that arrives after a reset, also from the persisted cache', async () => {
    const svc = service({ 'GET /me/playlists': listAnswer(['theirs']) });
    svc.hold();
    const load = store().loadMyPlaylists();
    store().reset();
    svc.release();
    await load;
    expect(store().myPlaylists).toEqual([]);
    expect(localStorage.getItem(PLAYLIST_CACHE_KEY) ?? '').not.toContain('theirs');
  });
});

describe('the persisted list', () => {
  it.each([
    ['a list of playlists is restored', { myPlaylists: [summary('a')], myPlaylistsLoadedAt: NOW }, ['a']],
    ['not an array starts empty', { myPlaylists: { id: 'a' }, myPlaylistsLoadedAt: NOW }, []],
    ['holding non-objects starts empty', { myPlaylists: [summary('a'), 'b', null], myPlaylistsLoadedAt: NOW }, []],
  ])('%s', async (_name, state, ids) => {
    localStorage.setItem(PLAYLIST_CACHE_KEY, JSON.stringify({ state, version: 0 }));
    // The store reads local storage when its module loads.
    vi.resetModules();
    const fresh = (await import('./playlist-store.ts')).usePlaylistStore;
    expect(fresh.getState().myPlaylists.map((p) => p.id)).toEqual(ids);
    expect(fresh.getState().myPlaylistsLoadedAt).toBe(ids.length ? NOW : null);
  });
});

describe('one playlist', () => {
  it('loads once within 90 s, keeps the detail on an identical reload, and a reload returns to the first page', async () => {
    const svc = service({ 'GET /playlists/p1': detailAnswer('p1', ['i1', 'i2'], true, 'k1') });
    await store().loadPlaylist('p1');
    await store().loadPlaylist('p1');
    expect(svc.calls).toHaveLength(1);
    const first = store().detailsById.p1?.playlist;
    await store().loadPlaylist('p1', true);
    expect(store().detailsById.p1?.playlist).toBe(first);

    svc.routes['GET /playlists/p1'] = detailAnswer('p1', ['i2', 'i3'], false, null);
    await store().loadMoreItems('p1');
    expect(svc.queries.at(-1)?.get('cursor')).toBe('k1');
    expect(store().detailsById.p1?.playlist.items.map((i) => i.id)).toEqual(['i1', 'i2', 'i3']);

    svc.routes['GET /playlists/p1'] = detailAnswer('p1', ['i1', 'i2'], true, 'k1');
    await store().loadPlaylist('p1', true);
    expect(store().detailsById.p1?.playlist.items.map((i) => i.id)).toEqual(['i1', 'i2']);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['the same owner keeps the held object', { display_name: 'Owner' }, true],
    ['a changed owner is taken', { display_name: 'Renamed' }, false],
  ])('an appended page: %s, and the held items stay the same objects', async (_name, nextOwner, kept) => {
    const svc = service({ 'GET /playlists/p1': detailAnswer('p1', ['i1'], true, 'k1', { owner: { display_name: 'Owner' } }) });
    await store().loadPlaylist('p1');
    const held = store().detailsById.p1!.playlist;
    svc.routes['GET /playlists/p1'] = detailAnswer('p1', ['i2'], false, null, { owner: nextOwner });
    await store().loadMoreItems('p1');
    const next = store().detailsById.p1!.playlist;
    expect(next.owner === held.owner).toBe(kept);
    expect(next.owner).toMatchObject(nextOwner);
    expect(next.items[0]).toBe(held.items[0]);
  });

  it('a failed first load stores the message; a failed page stores "Couldnt load more tracks"', async () => {
    const svc = service({ 'GET /playlists/p1': fail(404, 'Playlist not found') });
    await store().loadPlaylist('p1');
    expect(store().errorsById.p1).toBe('Playlist not found');
    expect(store().loadingIds.p1).toBeUndefined();
    svc.routes['GET /playlists/p1'] = detailAnswer('p1', ['i1'], true, 'k1');
    await store().loadPlaylist('p1', true);
    expect(store().errorsById.p1).toBeUndefined();
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await store().loadMoreItems('p1');
    expect(store().errorsById.p1).toBe('Couldnt load more tracks');
  });

  it('an id that is not one path segment never reaches the service', async () => {
    const svc = service({});
    await store().loadPlaylist('..');
    expect(svc.calls).toHaveLength(0);
    expect(store().errorsById['..']).toBe('Couldnt load playlist');
  });
});

describe('removing and deleting', () => {
  it.each([
    ['a counted playlist counts one less', 3, ['i1', 'i2'], 2],
    ['a count never goes below 0', 0, ['i1'], 0],
    ['an absent count becomes the remaining items', undefined, ['i1', 'i2'], 1],
    ['removing the last item of an uncounted playlist gives 0', undefined, ['i1'], 0],
  ])('%s', async (_name, count, itemIds, expected) => {
    service({ 'GET /playlists/p1': detailAnswer('p1', itemIds, false, null, { track_count: count }), 'POST /playlists/p1/items/i1/delete': ok({ deleted: true }) });
    usePlaylistStore.setState({ myPlaylists: [summary('p1', { track_count: count })] });
    await store().loadPlaylist('p1');
    await store().removeItem('p1', 'i1');
    expect(store().detailsById.p1?.playlist.track_count).toBe(expected);
    expect(store().detailsById.p1?.playlist.items.map((i) => i.id)).not.toContain('i1');
    expect(store().myPlaylists[0]?.track_count).toBe(count === undefined ? null : expected);
  });

  it('a failed removal or delete reaches the caller and changes nothing', async () => {
    service({
      'GET /playlists/p1': detailAnswer('p1', ['i1']),
      'POST /playlists/p1/items/i1/delete': fail(500, 'Down'),
      'POST /playlists/p1/delete': fail(403, 'Only the owner can change this playlist.'),
    });
    usePlaylistStore.setState({ myPlaylists: [summary('p1')] });
    await store().loadPlaylist('p1');
    const before = store().detailsById;
    await expect(store().removeItem('p1', 'i1')).rejects.toThrow('Down');
    await expect(store().deletePlaylist('p1')).rejects.toThrow('Only the owner');
    expect(store().detailsById).toBe(before);
    expect(store().myPlaylists).toHaveLength(1);
  });

  it('a reload or next page that arrives after a delete does not bring the playlist back', async () => {
    const svc = service({
      'GET /me/playlists': listAnswer(['p1', 'p2']),
      'GET /playlists/p1': detailAnswer('p1', ['i1'], true, 'k1'),
      'POST /playlists/p1/delete': ok({ deleted: true }),
    });
    await store().loadMyPlaylists();
    await store().loadPlaylist('p1');
    svc.hold();
    const reload = store().loadMyPlaylists(true);
    const detail = store().loadPlaylist('p1', true);
    const page = store().loadMoreItems('p1');
    const deleting = store().deletePlaylist('p1');
    svc.release();
    await Promise.all([reload, detail, page, deleting]);
    expect(store().myPlaylists.map((p) => p.id)).toEqual(['p2']);
    expect(store().detailsById.p1).toBeUndefined();
    expect(store().loadingMoreIds.p1).toBeUndefined();
  });
});

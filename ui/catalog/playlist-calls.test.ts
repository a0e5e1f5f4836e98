import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const prepared = { size: 100, fail: false };
vi.mock('../core/uploads/picture.ts', () => ({
  preparePicture: vi.fn(async () => {
    if (prepared.fail) throw new Error('Couldnt read the image');
    return new Blob(['y'.repeat(prepared.size)], { type: 'image/jpeg' });
  }),
}));

const { fail, fakeService: service, ok } = await import('./test-service.ts');
const { CoverFailedError, createPlaylist, searchVeltoSongs, trackMembership, updatePlaylist } = await import('./playlist-calls.ts');

const STORAGE = 'http://storage.test/uploads/covers/pl1.jpg?sig=1';
const grant = (fields: Record<string, unknown> = {}) => ({ uploadUrl: STORAGE, maxBytes: 1000, publicUrl: 'http://storage.test/covers/pl1.jpg', ...fields });
const file = new Blob(['raw'], { type: 'image/png' });
const fields = { name: '  Road trip ', description: '   ', visibility: 'private' as const };

/** The fake service answers the storage PUT as well (any path it does not know is a 404). */
function withStorage(routes: Parameters<typeof service>[0], putStatus = 200) {
  return service({ ...routes, 'PUT /uploads/covers/pl1.jpg': () => ({ status: putStatus, body: null }) });
}

beforeEach(() => {
  prepared.size = 100;
  prepared.fail = false;
});
afterEach(() => vi.unstubAllGlobals());

describe('bodies', () => {
  it('create leaves out an empty description and sends format only with an image', async () => {
    const svc = service({ 'POST /playlists/create': ok({ playlist: { id: 'pl1' } }) });
    await createPlaylist(fields, null);
    expect(svc.calls[0]?.body).toEqual({ name: 'Road trip', visibility: 'private', has_image: false });
  });

  it('update sends the empty description, and format with an image', async () => {
    const svc = withStorage({ 'POST /playlists/pl1/update': ok({ upload: grant() }), 'POST /playlists/pl1/image': ok({}) });
    await updatePlaylist('pl1', fields, file);
    expect(svc.calls[0]?.body).toEqual({ name: 'Road trip', description: '', visibility: 'private', has_image: true, format: 'jpeg' });
  });

  it.each([
    ['playlist.id', { playlist: { id: 'a1' }, playlistId: 'b2' }, 'a1'],
    ['playlistId', { playlistId: 'b2' }, 'b2'],
  ])('create returns the id from %s', async (_name, answer, id) => {
    service({ 'POST /playlists/create': ok(answer) });
    await expect(createPlaylist(fields)).resolves.toBe(id);
  });

  it('create without any id fails with "Missing playlist id"', async () => {
    service({ 'POST /playlists/create': ok({}) });
    await expect(createPlaylist(fields)).rejects.toThrow('Missing playlist id');
  });
});

describe('cover outcomes', () => {
  it('puts the prepared cover with the grant content type, then records its public address', async () => {
    const svc = withStorage({ 'POST /playlists/create': ok({ playlist: { id: 'pl1' }, upload: grant({ contentType: 'image/webp' }) }), 'POST /playlists/pl1/image': ok({}) });
    await expect(createPlaylist(fields, file)).resolves.toBe('pl1');
    expect(svc.calls.map((c) => `${c.method} ${c.path}`)).toEqual(['POST /playlists/create', 'PUT /uploads/covers/pl1.jpg', 'POST /playlists/pl1/image']);
    expect(svc.calls[2]?.body).toEqual({ image_url: 'http://storage.test/covers/pl1.jpg' });
  });

  it('drops the file silently without a grant', async () => {
    const svc = service({ 'POST /playlists/create': ok({ playlist: { id: 'pl1' } }) });
    await expect(createPlaylist(fields, file)).resolves.toBe('pl1');
    expect(svc.calls).toHaveLength(1);
  });

  it.each([
    ['too large after scaling', () => (prepared.size = 5000), 'Cover image is too large', 1],
    ['not decodable', () => (prepared.fail = true), 'Couldnt read the image', 1],
  ])('a cover %s fails after the playlist exists, carrying its id', async (_name, arrange, message, calls) => {
    arrange();
    const svc = withStorage({ 'POST /playlists/create': ok({ playlist: { id: 'pl1' }, upload: grant() }) });
    const error = await createPlaylist(fields, file).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CoverFailedError);
    expect(error).toMatchObject({ message, playlistId: 'pl1' });
    expect(svc.calls).toHaveLength(calls);
  });

  it('a refused PUT fails the update and records nothing', async () => {
    const svc = withStorage({ 'POST /playlists/pl1/update': ok({ upload: grant() }), 'POST /playlists/pl1/image': ok({}) }, 403);
    await expect(updatePlaylist('pl1', fields, file)).rejects.toThrow('Upload failed (403)');
    expect(svc.calls.map((c) => c.path)).not.toContain('/playlists/pl1/image');
  });
});

describe('membership and search', () => {
  it('builds the membership map and counts a missing list as empty', async () => {
    const svc = service({ 'GET /me/playlists/track-membership': ok({ memberships: [{ playlistId: 'p1', itemId: 'i9' }, { bad: 1 }] }) });
    await expect(trackMembership('t1')).resolves.toEqual({ p1: 'i9' });
    expect(svc.queries[0]?.get('veltoTrackId')).toBe('t1');
    svc.routes['GET /me/playlists/track-membership'] = ok({});
    await expect(trackMembership('t1')).resolves.toEqual({});
  });

  it.each([
    ['tracks', { tracks: [{ id: 'a' }], songs: [{ id: 'b' }] }, ['a']],
    ['songs', { songs: [{ id: 'b' }] }, ['b']],
    ['neither', {}, []],
  ])('velto search reads %s', async (_name, answer, ids) => {
    const svc = service({ 'GET /music/velto/search': ok(answer) });
    expect((await searchVeltoSongs('ro')).map((t) => t.id)).toEqual(ids);
    expect(svc.queries[0]?.get('limit')).toBe('20');
  });

  it('a refused search reaches the caller', async () => {
    service({ 'GET /music/velto/search': fail(500, 'Search is down') });
    await expect(searchVeltoSongs('ro')).rejects.toThrow('Search is down');
  });
});

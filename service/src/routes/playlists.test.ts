import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, newVerifiedUser, startTestService, TINY_JPEG } from '../test-support.ts';

let service: RunningService;
let owner: Client;
let other: Client;
let tracks: string[];

beforeAll(async () => {
  service = await startTestService();
  owner = (await newVerifiedUser(service, 'list_maker')).client;
  other = (await newVerifiedUser(service, 'list_reader')).client;
  tracks = (service.svc.db.prepare(`SELECT t.id FROM velto_tracks t JOIN users u ON u.id = t.owner_id WHERE u.is_private = 0 ORDER BY t.id LIMIT 8`).all() as { id: string }[])
    .map((r) => r.id);
});
afterAll(async () => {
  await service?.close();
});

async function create(c: Client, fields: Record<string, unknown>) {
  const res = await c.post('/playlists/create', { visibility: 'public', has_image: false, ...fields });
  expect(res.status).toBe(200);
  return res.body.result.playlistId as string;
}

describe('playlists', () => {
  it('creates, fills, pages, updates and deletes a playlist', async () => {
    const id = await create(owner, { name: 'Road Trip', description: 'for the car' });
    for (const t of [...tracks, tracks[0]!]) expect((await owner.post(`/playlists/${id}/items/add`, { veltoTrackId: t })).status).toBe(200);
    const first = (await other.get(`/playlists/${id}`, { limit: 4 })).body.result.playlist;
    expect(first).toMatchObject({ id, name: 'Road Trip', description: 'for the car', visibility: 'public', track_count: 9, owner_id: expect.any(String) });
    expect(first.pagination.hasMore).toBe(true);
    const ids = [...first.items];
    let cursor = first.pagination.nextCursor;
    while (cursor) {
      const page = (await other.get(`/playlists/${id}`, { limit: 4, cursor })).body.result.playlist;
      ids.push(...page.items);
      cursor = page.pagination.hasMore ? page.pagination.nextCursor : null;
    }
    expect(ids.map((i: { track: { id: string } }) => i.track.id)).toEqual([...tracks, tracks[0]]);

    const membership = (await owner.get('/me/playlists/track-membership', { veltoTrackId: tracks[0] })).body.result.memberships;
    expect(membership).toEqual([{ playlistId: id, itemId: ids[0].id }]);

    expect((await owner.post(`/playlists/${id}/items/${ids[0].id}/delete`)).status).toBe(200);
    expect((await owner.post(`/playlists/${id}/update`, { name: 'Road Trip II', description: '', visibility: 'unlisted' })).status).toBe(200);
    expect((await other.get(`/playlists/${id}`)).body.result.playlist).toMatchObject({ name: 'Road Trip II', description: null, visibility: 'unlisted', track_count: 8 });
    expect((await owner.post(`/playlists/${id}/delete`)).status).toBe(200);
    expect((await owner.get(`/playlists/${id}`)).status).toBe(404);
  });

  it('lets only the owner change a playlist and hides private ones from others', async () => {
    const id = await create(owner, { name: 'Secret', visibility: 'private' });
    expect((await other.get(`/playlists/${id}`)).status).toBe(404);
    const open = await create(owner, { name: 'Open' });
    expect((await other.post(`/playlists/${open}/items/add`, { veltoTrackId: tracks[0] })).status).toBe(403);
    expect((await other.post(`/playlists/${open}/delete`)).status).toBe(403);
    const listed = (await other.get('/users/list_maker/playlists')).body.result.playlists.map((p: { name: string }) => p.name);
    expect(listed).toContain('Open');
    expect(listed).not.toContain('Secret');
  });

  it.each([
    ['no name', { name: '  ' }],
    ['a name over 100 characters', { name: 'x'.repeat(101) }],
    ['an unknown visibility', { name: 'ok', visibility: 'friends' }],
    ['a format other than jpeg', { name: 'ok', has_image: true, format: 'png' }],
  ])('refuses to create with %s', async (_name, body) => {
    expect((await owner.post('/playlists/create', body)).status).toBe(400);
  });

  it('takes a cover through the upload grant and refuses any other address', async () => {
    const res = await owner.post('/playlists/create', { name: 'With cover', visibility: 'public', has_image: true, format: 'jpeg' });
    const { playlistId, upload } = res.body.result;
    expect(upload).toMatchObject({ uploadUrl: expect.any(String), maxBytes: expect.any(Number), contentType: 'image/jpeg', publicUrl: expect.any(String) });
    expect((await owner.post(`/playlists/${playlistId}/image`, { image_url: 'https://evil.example/x.jpg' })).status).toBe(400);
    expect((await owner.post(`/playlists/${playlistId}/image`, { image_url: upload.publicUrl })).status).toBe(400);
    await fetch(upload.uploadUrl, { method: 'PUT', headers: { 'content-type': 'image/jpeg' }, body: new Uint8Array(TINY_JPEG) });
    expect((await owner.post(`/playlists/${playlistId}/image`, { image_url: upload.publicUrl })).status).toBe(200);
    expect((await other.get(`/playlists/${playlistId}`)).body.result.playlist.image_url).toBe(upload.publicUrl);
  });

  it('pages the own list by cursor inside the result', async () => {
    const { client } = await newVerifiedUser(service, 'many_lists');
    for (let i = 0; i < 5; i++) await create(client, { name: `List ${i}` });
    const first = (await client.get('/me/playlists', { limit: 2 })).body.result;
    expect(first.playlists.map((p: { name: string }) => p.name)).toEqual(['List 4', 'List 3']);
    expect(first.pagination).toEqual({ nextCursor: expect.any(String), hasMore: true });
    const all = (await client.get('/me/playlists')).body.result.playlists;
    expect(all).toHaveLength(5);
  });
});

describe('library and liked songs', () => {
  it('lists liked songs of both kinds, newest first, with the created-at cursor', async () => {
    const { client } = await newVerifiedUser(service, 'collector');
    const songs = (service.svc.db.prepare(`SELECT id FROM catalog_songs ORDER BY id LIMIT 3`).all() as { id: string }[]).map((r) => r.id);
    for (const s of songs) await client.post(`/music/songs/${s}/like`);
    for (const t of tracks.slice(0, 2)) await client.post(`/music/velto/songs/${t}/like`);
    const seen: { id: string; source: string }[] = [];
    let q: Record<string, unknown> = { type: 'songs', limit: 2 };
    for (let i = 0; i < 5; i++) {
      const res = await client.get('/music/me/liked', q);
      seen.push(...res.body.result.songs);
      const p = res.body.metadata.pagination;
      if (!p.hasMore) break;
      const cursor = JSON.parse(p.nextCursor);
      q = { type: 'songs', limit: 2, cursorCreatedAt: cursor.cursorCreatedAt, cursorId: cursor.cursorId };
    }
    expect(seen.map((s) => s.id)).toEqual([...tracks.slice(0, 2).reverse(), ...[...songs].reverse()]);
    expect(seen[0]!.source).toBe('velto');
    expect((await other.get('/music/users/collector/liked', { type: 'songs', limit: 30 })).body.result.songs).toHaveLength(5);
  });

  it('pages the scored library lists by the composite cursor', async () => {
    const total = (service.svc.db.prepare('SELECT COUNT(*) AS n FROM catalog_songs').get() as { n: number }).n;
    const ids: string[] = [];
    let q: Record<string, unknown> = { limit: 8, windowDays: 14 };
    for (let i = 0; i < 100; i++) {
      const res = await other.get('/music/library/songs', q);
      const songs = res.body.result.songs as { id: string; score: number }[];
      ids.push(...songs.map((s) => s.id));
      const p = res.body.metadata.pagination;
      if (!p.hasMore) break;
      const c = JSON.parse(p.nextCursor);
      expect(Object.keys(c).sort()).toEqual(['cursorCreatedAt', 'cursorId', 'cursorScore']);
      q = { limit: 8, windowDays: 14, ...c };
    }
    expect(ids).toHaveLength(total);
    expect(new Set(ids).size).toBe(total);
  });

  it('answers the Apple Music search in the catalogue format', async () => {
    const name = (service.svc.db.prepare(`SELECT name FROM catalog_songs WHERE source = 'apple_music' LIMIT 1`).get() as { name: string }).name;
    const res = await other.get('/music/apple/search', { q: name, types: 'songs' });
    const song = res.body.result.data.results.songs.data[0];
    expect(song).toMatchObject({ id: expect.any(String), attributes: { name: expect.any(String), artistName: expect.any(String), artwork: { url: expect.stringContaining('{w}x{h}') } } });
    expect((await other.get('/music/apple/search', { q: name, types: 'podcasts' })).status).toBe(400);
  });
});

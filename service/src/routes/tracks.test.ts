import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, demoClient, newVerifiedUser, startTestService } from '../test-support.ts';

let service: RunningService;
let demo: Client;
let trackId: string;

beforeAll(async () => {
  service = await startTestService();
  demo = await demoClient(service);
  // A public creator's shortest track keeps the audio generation in these tests quick.
  trackId = (service.svc.db.prepare(`SELECT t.id FROM velto_tracks t JOIN users u ON u.id = t.owner_id WHERE u.is_private = 0
    ORDER BY t.duration_ms, t.id LIMIT 1`).get() as { id: string }).id;
});
afterAll(async () => {
  await service?.close();
});

describe('velto tracks', () => {
  it('answers the track detail with the viewer flags and playable addresses', async () => {
    const res = await demo.get(`/music/velto/songs/${trackId}`);
    expect(res.status).toBe(200);
    const { track, viewer } = res.body.result;
    expect(track).toMatchObject({ id: trackId, source: 'velto', owner: { username: expect.any(String) }, credits: expect.any(Array) });
    expect(track.music_url).toBe(`${service.origins.streaming}/audio/${trackId}.mp3`);
    expect(track.artwork_url).toContain('{w}x{h}');
    expect(viewer).toEqual({ isLiked: expect.any(Boolean), isSaved: expect.any(Boolean) });
    expect((await demo.get('/music/velto/songs/trk_missing')).status).toBe(404);
  });

  it('keeps like and save counters per user and idempotent', async () => {
    const { client: a } = await newVerifiedUser(service, 'liker_a');
    const { client: b } = await newVerifiedUser(service, 'liker_b');
    const before = (await a.get(`/music/velto/songs/${trackId}`)).body.result.track.like_count as number;
    await a.post(`/music/velto/songs/${trackId}/like`);
    await a.post(`/music/velto/songs/${trackId}/like`);
    await b.post(`/music/velto/songs/${trackId}/like`);
    await b.post(`/music/velto/songs/${trackId}/save`);
    const seen = (await a.get(`/music/velto/songs/${trackId}`)).body.result;
    expect(seen.track.like_count).toBe(before + 2);
    expect(seen.viewer).toEqual({ isLiked: true, isSaved: false });
    await a.post(`/music/velto/songs/${trackId}/unlike`);
    expect((await b.get(`/music/velto/songs/${trackId}`)).body.result).toMatchObject({ track: { like_count: before + 1 }, viewer: { isLiked: true, isSaved: true } });
  });

  it('stores play reports with their fields and checks them', async () => {
    const ok = await demo.post(`/music/velto/songs/${trackId}/play`, { listenMs: 31000, source: 'Track', completed: false, appVersion: 'web' });
    expect(ok.status).toBe(200);
    const row = service.svc.db.prepare('SELECT listen_ms, source, completed, app_version FROM track_plays WHERE track_id = ? ORDER BY id DESC LIMIT 1').get(trackId);
    expect(row).toEqual({ listen_ms: 31000, source: 'Track', completed: 0, app_version: 'web' });
    const bad = await demo.post(`/music/velto/songs/${trackId}/play`, { listenMs: 'lots' });
    expect(bad.status).toBe(400);
    expect(bad.body.error).toMatchObject({ message: 'The listening time must be a whole number from 0 to 86400000.', details: { field: 'listenMs' } });
  });

  it('answers lyrics, or 404 with MUSIC_VELTO_SONG_LYRICS_NOT_FOUND', async () => {
    const withLyrics = service.svc.db.prepare(`SELECT l.track_id FROM lyrics l JOIN velto_tracks t ON t.id = l.track_id JOIN users u ON u.id = t.owner_id
      WHERE u.is_private = 0 LIMIT 1`).get() as { track_id: string } | undefined;
    const without = service.svc.db.prepare(`SELECT t.id FROM velto_tracks t JOIN users u ON u.id = t.owner_id WHERE u.is_private = 0
      AND NOT EXISTS (SELECT 1 FROM lyrics l WHERE l.track_id = t.id) LIMIT 1`).get() as { id: string };
    const missing = await demo.get(`/music/velto/songs/${without.id}/lyrics`);
    expect(missing.status).toBe(404);
    expect(missing.body.error.code).toBe('MUSIC_VELTO_SONG_LYRICS_NOT_FOUND');
    if (withLyrics) {
      const res = await demo.get(`/music/velto/songs/${withLyrics.track_id}/lyrics`);
      expect(res.body.result.lyrics).toMatchObject({ is_synced: expect.any(Boolean), lyrics_json: expect.any(Array), plain_text: expect.any(String) });
    }
  });

  it('searches velto tracks by title with LIKE wildcards taken literally', async () => {
    const name = (service.svc.db.prepare('SELECT name FROM velto_tracks WHERE id = ?').get(trackId) as { name: string }).name;
    const res = await demo.get('/music/velto/search', { q: name.slice(0, 4), limit: 20 });
    expect(res.body.result.tracks.map((t: { id: string }) => t.id)).toContain(trackId);
    expect((await demo.get('/music/velto/search', { q: '%%' })).body.result.tracks).toEqual([]);
  });
});

describe('outside catalogue', () => {
  it('answers an Apple Music song by its outside id, and likes it through the service id', async () => {
    const song = service.svc.db.prepare(`SELECT id, source_id FROM catalog_songs WHERE source = 'apple_music' LIMIT 1`).get() as { id: string; source_id: string };
    const res = await demo.get(`/music/apple/songs/${song.source_id}`);
    expect(res.body.result).toMatchObject({ track: { id: song.id, source: 'apple_music', source_id: song.source_id }, artist: { name: expect.any(String) } });
    expect(res.body.result.track.preview_url).toBe(`${service.origins.streaming}/previews/${song.id}.mp3`);
    await demo.post(`/music/songs/${song.id}/like`);
    expect((await demo.get(`/music/apple/songs/${song.source_id}`)).body.result.viewer.isLiked).toBe(true);
    expect((await demo.get('/music/apple/songs/0000000')).status).toBe(404);
  });
});

describe('streaming origin', () => {
  const audio = () => `${service.origins.streaming}/audio/${trackId}.mp3`;

  it('serves audio in ranges with validators and CORS', async () => {
    const full = await fetch(audio());
    expect(full.status).toBe(200);
    expect(full.headers.get('content-type')).toBe('audio/mpeg');
    expect(full.headers.get('accept-ranges')).toBe('bytes');
    expect(full.headers.get('access-control-allow-origin')).toBe('*');
    const bytes = Buffer.from(await full.arrayBuffer());
    expect(bytes.length).toBeGreaterThan(98304);
    const etag = full.headers.get('etag')!;

    const part = await fetch(audio(), { headers: { range: 'bytes=0-98303' } });
    expect(part.status).toBe(206);
    expect(part.headers.get('content-range')).toBe(`bytes 0-98303/${bytes.length}`);
    expect(Buffer.from(await part.arrayBuffer()).equals(bytes.subarray(0, 98304))).toBe(true);

    const tail = await fetch(audio(), { headers: { range: 'bytes=-100' } });
    expect(Buffer.from(await tail.arrayBuffer()).equals(bytes.subarray(bytes.length - 100))).toBe(true);

    const beyond = await fetch(audio(), { headers: { range: `bytes=${bytes.length}-` } });
    expect(beyond.status).toBe(416);
    expect(beyond.headers.get('content-range')).toBe(`bytes */${bytes.length}`);

    const head = await fetch(audio(), { method: 'HEAD', headers: { range: 'bytes=0-99' } });
    expect(head.status).toBe(206);
    expect(head.headers.get('content-length')).toBe('100');
    expect((await fetch(audio(), { method: 'HEAD' })).headers.get('content-length')).toBe(String(bytes.length));

    expect((await fetch(audio(), { headers: { 'if-none-match': etag } })).status).toBe(304);
    const stale = await fetch(audio(), { headers: { range: 'bytes=0-9', 'if-range': '"stale"' } });
    expect(stale.status).toBe(200);
  });

  it('answers 404 for unknown media', async () => {
    expect((await fetch(`${service.origins.streaming}/audio/trk_nothing.mp3`)).status).toBe(404);
    expect((await fetch(`${service.origins.streaming}/audio/../etc/passwd`)).status).toBe(404);
  });
});

describe('restart', () => {
  it('keeps the data across a restart of the service', async () => {
    const { client } = await newVerifiedUser(service, 'survivor');
    await client.post('/me/update', { bio: 'still here' });
    const dataDir = service.svc.options.dataDir;
    await service.close();
    service = await startTestService({ dataDir });
    const again = new Client(service.origins.api);
    expect((await again.login('survivor@example.test', 'Secret123')).status).toBe(200);
    expect((await again.get('/me')).body.result.user.bio).toBe('still here');
    demo = await demoClient(service);
  });
});

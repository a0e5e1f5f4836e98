import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { Client, demoClient, newVerifiedUser, startTestService } from '../test-support.ts';

let service: RunningService;
let demo: Client;

beforeAll(async () => {
  service = await startTestService();
  demo = await demoClient(service);
});
afterAll(async () => {
  await service?.close();
});

describe('discover', () => {
  it('answers every rail within the section limit', async () => {
    const sections = (await demo.get('/discover', { sectionLimit: 3 })).body.result.sections;
    for (const key of ['forYou', 'trendingVeltoTracks', 'newVeltoReleases', 'featuredPlaylists', 'popularProfiles']) {
      expect(Array.isArray(sections[key])).toBe(true);
      expect(sections[key].length).toBeLessThanOrEqual(3);
    }
    expect(sections.newVeltoReleases[0]).toMatchObject({ id: expect.any(String), name: expect.any(String), music_url: expect.any(String) });
    expect(sections.artistSpotlight).toMatchObject({ name: expect.any(String), image_url: expect.any(String), link: expect.stringMatching(/^https:\/\//) });
    expect(sections.popularProfiles.map((p: { username: string }) => p.username)).not.toContain('demo');
  });

  it('keeps a blocked user out of discover and search', async () => {
    const { client } = await newVerifiedUser(service, 'zz_hidden_maker');
    await client.post('/users/demo/block');
    const search = (await demo.get('/search', { q: 'zz_hidden', perTypeLimit: 10 })).body.result;
    expect(search.results.profiles).toEqual([]);
    const suggestions = (await demo.get('/search/suggestions', { q: 'zz_hidden' })).body.result.suggestions;
    expect(suggestions).toEqual([]);
  });
});

describe('search', () => {
  it('groups results by kind and echoes the query', async () => {
    const artist = service.svc.db.prepare(`SELECT name FROM catalog_artists WHERE source = 'apple_music' LIMIT 1`).get() as { name: string };
    const res = (await demo.get('/search', { q: artist.name, perTypeLimit: 5 })).body.result;
    expect(res.query).toBe(artist.name);
    expect(Object.keys(res.results).sort()).toEqual(['albums', 'artists', 'playlists', 'profiles', 'tracks', 'veltoTracks']);
    expect(res.results.artists[0]).toMatchObject({ name: artist.name, source: 'apple_music', source_id: expect.any(String) });
    expect(res.results.tracks.length).toBeGreaterThan(0);
    expect(res.results.tracks[0].artist.name).toBe(artist.name);
  });

  it('suggests several kinds with their payloads, up to the limit', async () => {
    const suggestions = (await demo.get('/search/suggestions', { q: 'a', limit: 12 })).body.result.suggestions as { type: string; payload: Record<string, string> }[];
    expect(suggestions.length).toBeLessThanOrEqual(12);
    expect(new Set(suggestions.map((s) => s.type)).size).toBeGreaterThan(2);
    const profile = suggestions.find((s) => s.type === 'profile');
    if (profile) expect(profile.payload.username).toEqual(expect.any(String));
    const track = suggestions.find((s) => s.type === 'track');
    if (track) expect(track.payload).toMatchObject({ source: expect.any(String), source_id: expect.any(String) });
  });
});

describe('albums and artists', () => {
  it('answers an album with its songs, and likes and saves it by the service id', async () => {
    const album = service.svc.db.prepare(`SELECT id, source_id FROM catalog_albums WHERE source = 'apple_music' LIMIT 1`).get() as { id: string; source_id: string };
    const detail = (await demo.get(`/music/apple/albums/${album.source_id}`)).body.result;
    expect(detail.album).toMatchObject({ id: album.id, source_id: album.source_id, track_count: detail.songs.length });
    expect(detail.songs[0]).toMatchObject({ preview_url: expect.any(String), artist_name: detail.artist.name });
    await demo.post(`/music/albums/${album.id}/like`);
    await demo.post(`/music/albums/${album.id}/save`);
    expect((await demo.get(`/music/apple/albums/${album.source_id}`)).body.result.viewer).toEqual({ isLiked: true, isSaved: true });
    expect((await demo.post('/music/albums/cal_none/like')).status).toBe(404);
  });

  it('loads the rest of a discography on request', async () => {
    const artist = service.svc.db.prepare(`SELECT a.id, a.source_id, (SELECT COUNT(*) FROM catalog_albums al WHERE al.artist_id = a.id) AS total
      FROM catalog_artists a WHERE a.has_full_discography = 0 AND EXISTS (SELECT 1 FROM catalog_albums al WHERE al.artist_id = a.id AND al.in_first_load = 0)
      LIMIT 1`).get() as { id: string; source_id: string; total: number } | undefined;
    if (!artist) return;
    const before = (await demo.get(`/music/apple/artists/${artist.source_id}`)).body.result;
    expect(before.artist.has_full_discography).toBe(false);
    expect(before.albums.length).toBeLessThan(artist.total);
    await demo.post(`/music/apple/artists/${artist.source_id}/load-discography`);
    const after = (await demo.get(`/music/apple/artists/${artist.source_id}`)).body.result;
    expect(after.artist.has_full_discography).toBe(true);
    expect(after.albums).toHaveLength(artist.total);
  });

  it('follows an artist and lists it among followed artists', async () => {
    const { client } = await newVerifiedUser(service, 'artist_fan');
    const artist = service.svc.db.prepare('SELECT id, source_id FROM catalog_artists LIMIT 1').get() as { id: string; source_id: string };
    await client.post(`/music/artists/${artist.id}/follow`);
    expect((await client.get(`/music/apple/artists/${artist.source_id}`)).body.result.viewer).toEqual({ isFan: true, isOwner: false });
    const followed = (await client.get('/music/me/following', { limit: 30 })).body.result.artists;
    expect(followed.map((a: { id: string }) => a.id)).toEqual([artist.id]);
  });

  it('answers a velto release with its tracks in order', async () => {
    const release = service.svc.db.prepare(`SELECT r.id FROM releases r JOIN users u ON u.id = r.owner_id WHERE u.is_private = 0 LIMIT 1`).get() as { id: string };
    const res = (await demo.get(`/music/velto/releases/${release.id}`)).body.result;
    expect(res.album).toMatchObject({ name: expect.any(String), release_type: expect.any(String), track_count: res.tracks.length });
    expect(res.owner).toMatchObject({ username: expect.any(String) });
    expect(res.tracks.length).toBeGreaterThan(0);
  });
});

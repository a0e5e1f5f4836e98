import { describe, expect, it } from 'vitest';
import { readCatalogSong, readVeltoTrack } from './catalog-read.ts';
import { itemFromCatalogSong as fromSong, itemFromVeltoTrack as fromTrack } from './playable.ts';

// Records reach these builders through the normalisers, as they do in the app.
const itemFromVeltoTrack = (raw: Record<string, unknown>) => fromTrack(readVeltoTrack(raw)!);
const itemFromCatalogSong = (raw: Record<string, unknown>, artist?: string) => fromSong(readCatalogSong(raw)!, artist);

describe('playable items', () => {
  it('builds a velto track with its credited artists, moment and owner', () => {
    expect(
      itemFromVeltoTrack({
        id: 't1',
        name: 'Night Drive',
        music_url: 'https://stream.test/t1.mp3',
        moment_url: 'https://stream.test/t1.mp4',
        artwork_url: 'https://img.test/{w}x{h}.jpg',
        duration_ms: 201_000,
        has_lyrics: true,
        owner: { id: 'u9', username: 'nia' },
        credits: [{ artist: { display_name: 'Nia' } }],
      }),
    ).toEqual({
      id: 't1',
      name: 'Night Drive',
      artistName: 'Nia',
      artworkUrl: 'https://img.test/{w}x{h}.jpg',
      previewUrl: 'https://stream.test/t1.mp3',
      momentUrl: 'https://stream.test/t1.mp4',
      durationMs: 201_000,
      hasLyrics: true,
      ownerId: 'u9',
      source: 'velto',
      sourceId: null,
    });
  });

  it.each([
    ['a velto track without audio', () => itemFromVeltoTrack({ id: 't1', name: 'x', music_url: '' })],
    ['a catalogue song without a preview', () => itemFromCatalogSong({ id: 's1', name: 'x', preview_url: null })],
  ])('yields nothing for %s', (_label, build) => {
    expect(build()).toBeNull();
  });

  it('prefers owner_id over the owner record', () => {
    expect(itemFromVeltoTrack({ id: 't', music_url: 'u', owner_id: 'a', owner: { id: 'b' } })?.ownerId).toBe('a');
  });

  it('builds a catalogue song with the caller’s artist, "Untitled" for no name and Apple Music for no source', () => {
    expect(itemFromCatalogSong({ id: 's1', source_id: '144', name: '', preview_url: 'https://p.test/a.m4a' }, 'Sade')).toMatchObject({
      id: 's1',
      name: 'Untitled',
      artistName: 'Sade',
      source: 'apple_music',
      sourceId: '144',
      momentUrl: null,
      ownerId: null,
    });
    expect(itemFromCatalogSong({ id: 's2', source: 'deezer', preview_url: 'p' })?.source).toBe('deezer');
  });
});

/**
 * The profile song picker's search: both catalogues at once, 240 ms after the last keystroke, and
 * only the newest search's answer shows (an older answer arriving late is dropped). Picking an Apple
 * song resolves it through the service first, so the profile points at the service's own id.
 */
import { useState } from 'react';
import { endpoints, request } from '../core/api/index.ts';
import { MIN_SEARCH_CHARS, useDebouncedSearch } from '../core/lib/use-debounced-search.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { searchOutsideCatalogue, type OutsideResult } from '../catalog/index.ts';
import type { PickedSong } from './edit-profile-form.ts';
import { isRecord } from '../core/lib/record.ts';
import { idOf, trimmedText } from '../core/lib/fields.ts';

export const SONG_SEARCH_WAIT_MS = 240;
export const SEARCH_FAILED_TEXT = 'Search failed';
export const PICK_FAILED_TEXT = 'Couldnt pick track';

type Rec = Record<string, unknown>;

/** One result row: a service track or an Apple catalogue song. */
export interface SongRow {
  key: string;
  kind: 'velto' | 'apple';
  id: string;
  title: string;
  artist: string;
  artwork: string | null;
  /** The service track a velto row was built from, for picking (empty for an Apple row: picking resolves it). */
  record: Rec;
}

function firstCredited(track: Rec): Rec | null {
  for (const list of [track.artists, track.credits]) {
    if (Array.isArray(list) && isRecord(list[0])) return list[0];
  }
  return null;
}

function veltoArtist(track: Rec): string {
  const owner = isRecord(track.owner) ? track.owner : {};
  const credited = firstCredited(track);
  const inner = credited && isRecord(credited.artist) ? credited.artist : {};
  return trimmedText(owner.display_name) || trimmedText(owner.username) || trimmedText(credited?.display_name) || trimmedText(inner.display_name);
}

function veltoRow(track: unknown): SongRow | null {
  if (!isRecord(track)) return null;
  const id = (idOf(track.id) ?? '');
  if (!id) return null;
  return { key: `velto:${id}`, kind: 'velto', id, title: trimmedText(track.name), artist: veltoArtist(track), artwork: trimmedText(track.artwork_url) || null, record: track };
}

function appleRow(song: OutsideResult): SongRow {
  return {
    key: `apple:${song.id}`,
    kind: 'apple',
    id: song.id,
    title: trimmedText(song.name) || 'Song',
    artist: trimmedText(song.artistName),
    artwork: sizedArtworkUrl(trimmedText(song.artworkUrl), 120),
    record: {},
  };
}

async function veltoTracks(q: string): Promise<unknown[]> {
  try {
    const answer = await request<unknown>(endpoints.veltoSearch, { query: { q, limit: 12 } });
    const result = isRecord(answer) ? answer : {};
    return Array.isArray(result.tracks) ? result.tracks : Array.isArray(result.songs) ? result.songs : [];
  } catch {
    return [];
  }
}

async function appleSongs(q: string): Promise<OutsideResult[]> {
  try {
    return (await searchOutsideCatalogue(q, 'songs')).songs;
  } catch {
    return [];
  }
}

/** Both catalogues at once; either failing counts as nothing found there. Service tracks first. */
export async function searchSongs(q: string): Promise<SongRow[]> {
  const [tracks, songs] = await Promise.all([veltoTracks(q), appleSongs(q)]);
  const rows: SongRow[] = [];
  const seen = new Set<string>();
  for (const row of [...tracks.map(veltoRow), ...songs.map(appleRow)]) {
    if (!row || seen.has(row.key)) continue;
    seen.add(row.key);
    rows.push(row);
  }
  return rows;
}

/** The song a row yields; an Apple song is resolved through the service first. */
export async function pickSong(row: SongRow): Promise<PickedSong> {
  if (row.kind === 'velto') {
    const track = row.record;
    const owner = isRecord(track.owner) ? track.owner : {};
    return {
      id: row.id,
      name: trimmedText(track.name),
      preview_url: trimmedText(track.music_url) || null,
      artwork_url: trimmedText(track.artwork_url) || null,
      source: 'velto',
      artist: { name: trimmedText(owner.display_name) || trimmedText(owner.username) || 'Velto' },
    };
  }
  const answer = await request<unknown>(endpoints.appleTrack(row.id));
  const detail = isRecord(answer) ? answer : {};
  const track = isRecord(detail.track) ? detail.track : null;
  const id = track ? (idOf(track.id) ?? '') : '';
  if (!track || !id) throw new Error('song answer without a track');
  const artist = isRecord(detail.artist) ? detail.artist : {};
  return {
    id,
    name: trimmedText(track.name) || row.title,
    preview_url: trimmedText(track.preview_url) || null,
    artwork_url: trimmedText(track.artwork_url) || row.artwork,
    source: trimmedText(track.source) || 'apple_music',
    source_id: trimmedText(track.source_id) || null,
    artist: { name: trimmedText(artist.name) || row.artist || 'Apple Music' },
  };
}

export interface SongSearch {
  query: string;
  setQuery: (query: string) => void;
  rows: SongRow[];
  searching: boolean;
  error: string | null;
  /** True when "No tracks found." shows: a long enough query, nothing found, not searching, no error. */
  nothingFound: boolean;
}

/** The picker's search state: typed text in, the newest search's rows out. */
export function useSongSearch(): SongSearch {
  const [query, setQueryText] = useState('');
  const search = useDebouncedSearch<null, SongRow[]>(searchSongs, SONG_SEARCH_WAIT_MS, SEARCH_FAILED_TEXT);
  const rows = search.results ?? [];
  return {
    query,
    setQuery(next: string) {
      setQueryText(next);
      search.update(next, null);
    },
    rows,
    searching: search.searching,
    error: search.error,
    nothingFound: query.trim().length >= MIN_SEARCH_CHARS && !search.searching && !search.error && rows.length === 0,
  };
}

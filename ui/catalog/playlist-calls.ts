// Playlist calls outside the store: create and update with a cover, add an item, track membership and the velto song search.
import { endpoints, request } from '../core/api/index.ts';
import { prepareAndUpload, type UploadDescriptor } from '../core/uploads/index.ts';
import type { VeltoTrack } from './music-records.ts';
import type { PlaylistVisibility } from './playlist-store.ts';
import { isRecord, listOf } from '../core/lib/fields.ts';
import { readVeltoTrack } from './catalog-read.ts';

export const COVER_EDGE = 1200;
export const COVER_TOO_LARGE = 'Cover image is too large';
export const MISSING_PLAYLIST_ID = 'Missing playlist id';

export const VISIBILITIES: ReadonlyArray<{ value: PlaylistVisibility; label: string }> = [
  { value: 'public', label: 'Public' },
  { value: 'unlisted', label: 'Unlisted' },
  { value: 'private', label: 'Private' },
];

export interface PlaylistFields {
  name: string;
  description: string;
  visibility: PlaylistVisibility;
}

/** The playlist was created, but its cover did not reach the service; the caller continues with an edit of it. */
export class CoverFailedError extends Error {
  readonly playlistId: string;
  constructor(playlistId: string, cause: unknown) {
    super(cause instanceof Error && cause.message ? cause.message : COVER_TOO_LARGE);
    this.name = 'CoverFailedError';
    this.playlistId = playlistId;
  }
}

function grantOf(answer: unknown): UploadDescriptor | null {
  const upload = isRecord(answer) ? answer.upload : undefined;
  return isRecord(upload) && typeof upload.uploadUrl === 'string' && upload.uploadUrl !== '' ? (upload as unknown as UploadDescriptor) : null;
}

/** Scales the file, puts it to the grant's address and tells the service where the cover now lives. */
async function sendCover(id: string, file: Blob, grant: UploadDescriptor): Promise<void> {
  await prepareAndUpload(file, grant, COVER_EDGE, COVER_TOO_LARGE);
  await request(endpoints.playlistImage(id), { body: { image_url: grant.publicUrl } });
}

function imageFields(file: Blob | null | undefined): { has_image: boolean; format?: 'jpeg' } {
  return file ? { has_image: true, format: 'jpeg' } : { has_image: false };
}

export function createBody(fields: PlaylistFields, file?: Blob | null): Record<string, unknown> {
  const description = fields.description.trim();
  return {
    name: fields.name.trim(),
    ...(description ? { description } : {}),
    visibility: fields.visibility,
    ...imageFields(file),
  };
}

export function updateBody(fields: PlaylistFields, file?: Blob | null): Record<string, unknown> {
  return { name: fields.name.trim(), description: fields.description.trim(), visibility: fields.visibility, ...imageFields(file) };
}

/**
 * Creates a playlist and returns its id. A chosen file without an upload grant in the answer is
 * dropped; when the cover fails after the playlist exists, a `CoverFailedError` carries the new id.
 */
export async function createPlaylist(fields: PlaylistFields, file?: Blob | null): Promise<string> {
  const answer = await request<unknown>(endpoints.playlistCreate, { body: createBody(fields, file) });
  const result = isRecord(answer) ? answer : {};
  const fromPlaylist = isRecord(result.playlist) ? result.playlist.id : undefined;
  const raw = fromPlaylist ?? result.playlistId;
  const id = typeof raw === 'string' || typeof raw === 'number' ? String(raw) : '';
  if (!id) throw new Error(MISSING_PLAYLIST_ID);
  const grant = grantOf(answer);
  if (file && grant) {
    try {
      await sendCover(id, file, grant);
    } catch (error) {
      throw new CoverFailedError(id, error);
    }
  }
  return id;
}

export async function updatePlaylist(id: string, fields: PlaylistFields, file?: Blob | null): Promise<void> {
  if (!id) throw new Error(MISSING_PLAYLIST_ID);
  const answer = await request<unknown>(endpoints.playlistUpdate(id), { body: updateBody(fields, file) });
  const grant = grantOf(answer);
  if (file && grant) await sendCover(id, file, grant);
}

export async function addPlaylistItem(id: string, veltoTrackId: string): Promise<void> {
  await request(endpoints.playlistItemAdd(id), { body: { veltoTrackId } });
}

export interface Membership {
  playlistId: string;
  itemId: string;
}

/** The user's playlists that hold the track, as playlist id → item id. */
export async function trackMembership(veltoTrackId: string): Promise<Record<string, string>> {
  const answer = await request<unknown>(endpoints.playlistTrackMembership, { query: { veltoTrackId } });
  const list = isRecord(answer) && Array.isArray(answer.memberships) ? answer.memberships : [];
  const map: Record<string, string> = {};
  for (const entry of list) {
    if (isRecord(entry) && typeof entry.playlistId === 'string' && typeof entry.itemId === 'string') map[entry.playlistId] = entry.itemId;
  }
  return map;
}

/** Velto songs matching the text: the answer's `tracks`, else its `songs`. */
export async function searchVeltoSongs(q: string, limit = 20): Promise<VeltoTrack[]> {
  const answer = await request<unknown>(endpoints.veltoSearch, { query: { q, limit } });
  const result = isRecord(answer) ? answer : {};
  const list = Array.isArray(result.tracks) ? result.tracks : Array.isArray(result.songs) ? result.songs : [];
  return listOf(list, readVeltoTrack);
}

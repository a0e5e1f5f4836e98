/**
 * The edit page's form as plain rules: how it is filled from a profile record, when the profile type
 * is locked, which fields a save sends and what its failure reads. No drawing here.
 */
import { ApiError } from '../core/api/index.ts';
import type { UserProfile } from './profile-store.ts';
import { textOf } from '../core/lib/fields.ts';

export const PROFILE_TYPES = [
  { value: 'user', label: 'Listener' },
  { value: 'artist', label: 'Artist' },
  { value: 'producer', label: 'Producer' },
  { value: 'dj', label: 'DJ' },
] as const;

export const MESSAGE_OPTIONS = [
  { value: 'all', label: 'Everyone' },
  { value: 'followers', label: 'Followers' },
  { value: 'friends', label: 'Friends' },
  { value: 'none', label: 'No one' },
] as const;

export type ProfileType = (typeof PROFILE_TYPES)[number]['value'];
export type MessagesFrom = (typeof MESSAGE_OPTIONS)[number]['value'];

/** Longest texts the service takes, counted in code points as the service counts them. */
export const LIMITS = {
  displayName: 20,
  bio: 100,
  location: 100,
  spotify: 200,
  instagram: 100,
  tiktok: 100,
} as const;

/** The profile type may change once every 14 days. */
export const TYPE_LOCK_MS = 336 * 60 * 60 * 1000;
export const TYPE_LOCKED_TEXT = 'Type can only change every 14 days';
export const SAVE_FAILED_TEXT = 'Couldnt save profile';

/** A song the picker yields and the form keeps. */
export interface PickedSong {
  id: string;
  name: string;
  preview_url?: string | null;
  artwork_url?: string | null;
  source: string;
  source_id?: string | null;
  artist: { name: string };
}

export interface EditForm {
  displayName: string;
  bio: string;
  location: string;
  isPrivate: boolean;
  profileType: ProfileType;
  messagesFrom: MessagesFrom;
  groupInvites: boolean;
  spotify: string;
  instagram: string;
  tiktok: string;
  /** The song shown on the song button: the stored one, or the one picked during this visit. */
  song: PickedSong | null;
}

/** The first `limit` code points of a text: an emoji is never split into half a character. */
export function cutCodePoints(value: string, limit: number): string {
  const points = Array.from(value);
  return points.length <= limit ? value : points.slice(0, limit).join('');
}

function isOneOf<T extends string>(options: ReadonlyArray<{ value: T }>, value: unknown): value is T {
  return options.some((option) => option.value === value);
}

/** The form as the record fills it. */
export function formFrom(record: UserProfile): EditForm {
  const song = record.profile_song;
  return {
    displayName: (textOf(record.display_name) ?? ''),
    bio: (textOf(record.bio) ?? ''),
    location: (textOf(record.location_name) ?? ''),
    isPrivate: record.is_private === true,
    profileType: isOneOf(PROFILE_TYPES, record.profile_type) ? record.profile_type : 'user',
    messagesFrom: isOneOf(MESSAGE_OPTIONS, record.allow_messages_from) ? record.allow_messages_from : 'all',
    groupInvites: record.allow_group_invites !== false,
    spotify: (textOf(record.spotify_account) ?? ''),
    instagram: (textOf(record.instagram_handle) ?? ''),
    tiktok: (textOf(record.tiktok_handle) ?? ''),
    song:
      song && typeof song.id === 'string'
        ? {
            id: song.id,
            name: (textOf(song.name) ?? ''),
            artwork_url: song.artwork_url ?? null,
            source: (textOf(song.source) ?? '') || 'velto',
            source_id: song.source_id ?? null,
            artist: { name: (textOf(song.artist?.name) ?? '') },
          }
        : null,
  };
}

/** Locked while type_updated_at is present, readable and less than 336 hours old. */
export function typeLocked(record: Pick<UserProfile, 'type_updated_at'> | null | undefined, now: number = Date.now()): boolean {
  const stamp = record?.type_updated_at;
  if (typeof stamp !== 'string' || stamp.trim() === '') return false;
  const changed = Date.parse(stamp);
  if (!Number.isFinite(changed)) return false;
  return now - changed < TYPE_LOCK_MS;
}

export interface ChangeSet {
  displayName?: string;
  bio?: string;
  location_name?: string;
  is_private?: boolean;
  profile_type?: string;
  allow_messages_from?: string;
  allow_group_invites?: boolean;
  spotify_account?: string;
  instagram_handle?: string;
  tiktok_handle?: string;
  profile_song_id?: string;
}

/**
 * The fields a save sends: each value that differs from `baseline`, the record the form was filled
 * from (not a newer record that arrived meanwhile, whose values the form never showed and must not
 * undo). The profile type is never sent while `locked`: the service refuses a change then, and the
 * whole save with it.
 */
export function changeSet(form: EditForm, baseline: UserProfile, locked: boolean): ChangeSet {
  const changes: ChangeSet = {};
  const text = (value: string, limit: number) => cutCodePoints(value.trim(), limit);

  const displayName = text(form.displayName, LIMITS.displayName);
  if (displayName !== (textOf(baseline.display_name) ?? '')) changes.displayName = displayName;
  const bio = text(form.bio, LIMITS.bio);
  if (bio !== (textOf(baseline.bio) ?? '')) changes.bio = bio;
  const location = text(form.location, LIMITS.location);
  if (location !== (textOf(baseline.location_name) ?? '')) changes.location_name = location;

  if (form.isPrivate !== (baseline.is_private === true)) changes.is_private = form.isPrivate;
  // Against the stored value itself: an absent or unknown type differs from every choice.
  if (!locked && form.profileType !== baseline.profile_type) changes.profile_type = form.profileType;
  if (form.messagesFrom !== (baseline.allow_messages_from ?? 'all')) changes.allow_messages_from = form.messagesFrom;
  if (form.groupInvites !== (baseline.allow_group_invites ?? true)) changes.allow_group_invites = form.groupInvites;

  const spotify = text(form.spotify, LIMITS.spotify);
  if (spotify !== (textOf(baseline.spotify_account) ?? '')) changes.spotify_account = spotify;
  const instagram = text(form.instagram, LIMITS.instagram);
  if (instagram !== (textOf(baseline.instagram_handle) ?? '')) changes.instagram_handle = instagram;
  const tiktok = text(form.tiktok, LIMITS.tiktok);
  if (tiktok !== (textOf(baseline.tiktok_handle) ?? '')) changes.tiktok_handle = tiktok;

  // A song can be set or replaced here, never removed.
  const storedSong = baseline.profile_song?.id ?? baseline.profile_song_id ?? '';
  if (form.song && form.song.id !== storedSong) changes.profile_song_id = form.song.id;
  return changes;
}

/**
 * The save's error line: the service's message, the picture step's own text ("Avatar is too large",
 * "Upload failed (413)"), else the fallback. A transport failure ("Failed to fetch") or a picture the
 * web view cannot decode reads as the fallback.
 */
export function saveErrorText(error: unknown, inPictureStep: boolean): string {
  if (error instanceof ApiError) return error.message;
  if (inPictureStep && error instanceof Error && error.constructor === Error && error.message) return error.message;
  return SAVE_FAILED_TEXT;
}

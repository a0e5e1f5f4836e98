/**
 * The profile record, the one shape every profile screen reads: the own profile (`/me`) and another
 * user's (`/users/{username}`) go through the same normaliser where their answers enter a store.
 */
import { booleanOf, countOf, filledText, flagOf, idOf, listOf, numberOf, recordOf, textOrNull, type Fields } from '../core/lib/fields.ts';

export interface ProfileBadge {
  id: string;
  text: string | null;
  /** The service sends color_hex, or colorHex; both arrive here. */
  color_hex: string | null;
}

export interface ProfileBadgeEntry {
  /** The badge's place among the others; null when the service sent no number. */
  index: number | null;
  badge: ProfileBadge;
}

export interface ProfileSong {
  id: string;
  name: string | null;
  artwork_url: string | null;
  source: string | null;
  source_id: string | null;
  /** Present only with a name. */
  artist: { name: string } | null;
}

/** The profile record. Every field is present; what the service left out or sent malformed is null. */
export interface UserProfile {
  id: string;
  username: string | null;
  display_name: string | null;
  avatar_url: string | null;
  bio: string | null;
  location_name: string | null;
  is_private: boolean;
  /** "user", "artist", "producer", "dj"; null counts as "user". */
  profile_type: string | null;
  type_updated_at: string | null;
  /** Null counts as "all". */
  allow_messages_from: string | null;
  /** Null counts as true. */
  allow_group_invites: boolean | null;
  spotify_account: string | null;
  instagram_handle: string | null;
  tiktok_handle: string | null;
  profile_song: ProfileSong | null;
  profile_song_id: string | null;
  badges: ProfileBadgeEntry[];
  followers_count: number | null;
  following_count: number | null;
}

/** How the signed-in user stands to another user, as the service sends it beside the profile. */
export interface ProfileViewer {
  isSelf: boolean;
  isFollowing: boolean;
  outgoingFollowRequest: boolean;
  isBlocked: boolean;
}

/** Another user's profile with the viewer's relationship to it. */
export interface LoadedProfile {
  user: UserProfile;
  /** Null when the answer carried none. */
  viewer: ProfileViewer | null;
}

function readSong(value: unknown): ProfileSong | null {
  const song = recordOf(value);
  const id = song ? idOf(song.id) : null;
  if (!song || id === null) return null;
  const artistName = filledText(recordOf(song.artist)?.name);
  return {
    id,
    name: textOrNull(song.name),
    artwork_url: textOrNull(song.artwork_url),
    source: textOrNull(song.source),
    source_id: textOrNull(song.source_id),
    artist: artistName === null ? null : { name: artistName },
  };
}

function readBadgeEntry(entry: Fields): ProfileBadgeEntry | null {
  const badge = recordOf(entry.badge);
  const id = badge ? idOf(badge.id) : null;
  if (!badge || id === null) return null;
  return {
    index: numberOf(entry.index),
    badge: { id, text: textOrNull(badge.text), color_hex: filledText(badge.color_hex) ?? filledText(badge.colorHex) },
  };
}

/**
 * The profile record, or null without an id (a text, or a number taken as its decimal text). Text
 * fields hold text or null (a number becomes its decimal text; an object, list or boolean null);
 * a blank username is null; counts are whole numbers or null; the profile song needs an id; badges
 * without an id are left out.
 */
export function normaliseProfile(value: unknown): UserProfile | null {
  const fields = recordOf(value);
  const id = fields ? idOf(fields.id) : null;
  if (!fields || id === null) return null;
  return {
    id,
    username: filledText(fields.username),
    display_name: textOrNull(fields.display_name),
    avatar_url: textOrNull(fields.avatar_url),
    bio: textOrNull(fields.bio),
    location_name: textOrNull(fields.location_name),
    is_private: flagOf(fields.is_private),
    profile_type: textOrNull(fields.profile_type),
    type_updated_at: textOrNull(fields.type_updated_at),
    allow_messages_from: textOrNull(fields.allow_messages_from),
    allow_group_invites: booleanOf(fields.allow_group_invites),
    spotify_account: textOrNull(fields.spotify_account),
    instagram_handle: textOrNull(fields.instagram_handle),
    tiktok_handle: textOrNull(fields.tiktok_handle),
    profile_song: readSong(fields.profile_song),
    profile_song_id: idOf(fields.profile_song_id),
    badges: listOf(fields.badges, readBadgeEntry),
    followers_count: countOf(fields.followers_count),
    following_count: countOf(fields.following_count),
  };
}

/** The viewer flags (absent or malformed ones false), or null when the answer has no viewer object. */
export function normaliseViewer(value: unknown): ProfileViewer | null {
  const fields = recordOf(value);
  if (!fields) return null;
  return {
    isSelf: flagOf(fields.isSelf),
    isFollowing: flagOf(fields.isFollowing),
    outgoingFollowRequest: flagOf(fields.outgoingFollowRequest),
    isBlocked: flagOf(fields.isBlocked),
  };
}

/** The answer of GET /users/{username}: its `user` and `viewer`, or null when the user has no id. */
export function readUserProfileAnswer(answer: unknown): LoadedProfile | null {
  const fields = recordOf(answer);
  const user = normaliseProfile(fields?.user);
  return user ? { user, viewer: normaliseViewer(fields?.viewer) } : null;
}

/** How the page stands to the user: derived from the viewer flags (absent ones false). */
export interface Relation {
  following: boolean;
  requested: boolean;
  blocked: boolean;
  /** A private account the viewer does not follow: no sections and no profile song. */
  privateView: boolean;
  followLabel: 'Following' | 'Requested' | 'Follow';
}

export function relationOf({ user, viewer }: LoadedProfile): Relation {
  const following = viewer?.isFollowing === true;
  const requested = viewer?.outgoingFollowRequest === true;
  const blocked = viewer?.isBlocked === true;
  const privateView = user.is_private && !following && viewer?.isSelf !== true;
  const followLabel = following ? 'Following' : requested ? 'Requested' : 'Follow';
  return { following, requested, blocked, privateView, followLabel };
}

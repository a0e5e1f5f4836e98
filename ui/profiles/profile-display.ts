/**
 * What the profile pages, the connection lists and the edit page show of a profile: the displayed
 * name, the initial standing in for a missing picture, the safe picture address, the counts, the
 * badges with their colours and the profile song's address. Pure rules, no drawing.
 */
import { safeImageUrl } from '../core/meta/links.ts';
import { songPath } from '../core/meta/paths.ts';
import type { ProfileBadge, ProfileBadgeEntry, ProfileSong } from './profile-record.ts';
import { trimmedText } from '../core/lib/fields.ts';

interface Named {
  display_name?: string | null;
  username?: string | null;
}

/** display_name, else username, else each fallback in turn (the first non-blank one), else "". */
export function displayedName(profile: Named | null | undefined, ...fallbacks: Array<string | null | undefined>): string {
  for (const candidate of [profile?.display_name, profile?.username, ...fallbacks]) {
    const value = trimmedText(candidate);
    if (value) return value;
  }
  return '';
}

/** The own page's name: display_name, else username, else the session's email, else "You". */
export function ownDisplayedName(me: Named | null | undefined, email: string | null | undefined): string {
  return displayedName(me, email, 'You');
}

/** The first letter of a username in upper case (a whole character, also an emoji), "?" without one. */
export function initialOf(username: string | null | undefined): string {
  const first = Array.from(trimmedText(username))[0];
  return first ? first.toUpperCase() : '?';
}

/** A picture address only when it is http(s); anything else is drawn as the initial or a glyph. */
export function safePictureUrl(value: unknown): string | null {
  return safeImageUrl(value);
}

export interface BadgeColours {
  color: string;
  background: string;
}

/** The colours of a badge without a usable colour of its own. */
export const FALLBACK_BADGE_COLOURS: BadgeColours = { color: 'rgba(255, 255, 255, 0.82)', background: 'rgba(255, 255, 255, 0.12)' };

/**
 * A badge's colours: its color_hex, trimmed, one leading "#" dropped; exactly 6 or 8 hexadecimal
 * digits give the text "#rrggbb" on "#rrggbb2e", anything else the fallback. The colour is rebuilt
 * from the parsed digits, so nothing of the raw value reaches a style.
 */
export function badgeColours(badge: Pick<ProfileBadge, 'color_hex'>): BadgeColours {
  let digits = trimmedText(badge.color_hex);
  if (digits.startsWith('#')) digits = digits.slice(1);
  if (!/^(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(digits)) return FALLBACK_BADGE_COLOURS;
  const rgb = parseInt(digits.slice(0, 6), 16).toString(16).padStart(6, '0').toUpperCase();
  return { color: `#${rgb}`, background: `#${rgb}2e` };
}

export interface ShownBadge {
  id: string;
  text: string;
  colours: BadgeColours;
}

/** The badges to show, sorted by index (a badge without one last, list order among equals). */
export function shownBadges(badges: readonly ProfileBadgeEntry[]): ShownBadge[] {
  return badges
    .map((entry, position) => ({ order: entry.index ?? Infinity, position, badge: entry.badge }))
    .sort((a, b) => (a.order === b.order ? a.position - b.position : a.order < b.order ? -1 : 1))
    .map(({ badge }) => ({ id: badge.id, text: badge.text ?? '', colours: badgeColours(badge) }));
}

/** The profile song's address: its source, else "apple_music" with a source_id, else "velto". */
export function profileSongPath(song: Pick<ProfileSong, 'id' | 'source' | 'source_id'>): string {
  const source = trimmedText(song.source) || (trimmedText(song.source_id) ? 'apple_music' : 'velto');
  return songPath(song.id, source, song.source_id ?? null);
}

/** The page description: the trimmed bio, else "@{username, else user} on Velto Music". */
export function profileDescription(profile: { bio?: string | null; username?: string | null } | null | undefined, username?: string | null): string {
  const bio = trimmedText(profile?.bio);
  if (bio) return bio;
  return `@${trimmedText(profile?.username) || trimmedText(username) || 'user'} on Velto Music`;
}

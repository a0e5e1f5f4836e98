import { ApiError, endpoints, request } from '../core/api/index.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { isFresh, keepIfSame } from '../core/lib/store-data.ts';
import { textOrNull } from '../core/lib/fields.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { createPersistedStore } from '../core/stores/persist.ts';
import { isRecord } from '../core/lib/record.ts';

export const PROFILE_CACHE_KEY = 'velto-profile-cache';
/** The own profile counts as fresh for three minutes. */
export const ME_FRESH_MS = 180_000;

export interface ProfileBadge {
  id: string;
  text: string;
  color_hex?: string | null;
  colorHex?: string | null;
}

export interface ProfileSong {
  id: string;
  name: string;
  artwork_url?: string | null;
  source?: string | null;
  source_id?: string | null;
  artist?: { name?: string | null } | null;
}

/** The profile record as the service sends it. */
export interface UserProfile {
  id: string;
  username: string;
  display_name?: string | null;
  avatar_url?: string | null;
  bio?: string | null;
  location_name?: string | null;
  is_private?: boolean;
  profile_type?: string | null;
  type_updated_at?: string | null;
  allow_messages_from?: string | null;
  allow_group_invites?: boolean | null;
  spotify_account?: string | null;
  instagram_handle?: string | null;
  tiktok_handle?: string | null;
  profile_song?: ProfileSong | null;
  profile_song_id?: string | null;
  badges?: Array<{ index: number; badge: ProfileBadge }>;
  followers_count?: number;
  following_count?: number;
}

export interface ProfileState {
  me: UserProfile | null;
  meLoadedAt: number | null;
  isInitialLoading: boolean;
  isRefreshing: boolean;
  error: string | null;

  /**
   * Loads the own profile unless (without force) the held one is fresh. An unforced call while a load
   * runs is dropped; a forced one waits for the running load and then loads again, so a save's reload
   * always reads the record after the save.
   */
  loadMe: (force?: boolean) => Promise<void>;
  reset: () => void;
}

const INITIAL = {
  me: null,
  meLoadedAt: null,
  isInitialLoading: false,
  isRefreshing: false,
  error: null,
} satisfies Partial<ProfileState>;

export const VERIFY_FIRST_TEXT = 'Verify your email in the Velto app first, then come back.';
const LOAD_FAILED_TEXT = 'Couldnt load your profile';

function loadErrorText(error: unknown): string {
  if (error instanceof ApiError) return error.code === 'EMAIL_NOT_VERIFIED' ? VERIFY_FIRST_TEXT : error.message;
  return LOAD_FAILED_TEXT;
}

type Raw = Record<string, unknown>;

/** The own profile's free-text fields the screens draw or put into forms and links. */
const TEXT_FIELDS = [
  'display_name',
  'avatar_url',
  'bio',
  'location_name',
  'profile_type',
  'type_updated_at',
  'allow_messages_from',
  'spotify_account',
  'instagram_handle',
  'tiktok_handle',
  'profile_song_id',
] as const;

/** A copy of `record` whose listed fields that are present hold text or null; absent fields stay absent. */
function withTexts(record: Raw, fields: readonly string[]): Raw {
  const copy: Raw = { ...record };
  for (const field of fields) if (field in copy) copy[field] = textOrNull(copy[field]);
  return copy;
}

function songOf(value: unknown): ProfileSong | null {
  if (!isRecord(value)) return null;
  const id = textOrNull(value.id);
  if (!id) return null;
  const song = withTexts(value, ['artwork_url', 'source', 'source_id']);
  song.id = id;
  song.name = textOrNull(value.name) ?? '';
  if ('artist' in value) song.artist = isRecord(value.artist) ? withTexts(value.artist, ['name']) : null;
  return song as unknown as ProfileSong;
}

function badgesOf(value: unknown): UserProfile['badges'] {
  if (!Array.isArray(value)) return [];
  const badges: NonNullable<UserProfile['badges']> = [];
  for (const entry of value) {
    if (!isRecord(entry) || !isRecord(entry.badge)) continue;
    const id = textOrNull(entry.badge.id);
    if (!id) continue;
    const badge = withTexts(entry.badge, ['color_hex', 'colorHex']);
    badge.id = id;
    badge.text = textOrNull(entry.badge.text) ?? '';
    badges.push({ ...entry, badge: badge as unknown as ProfileBadge } as { index: number; badge: ProfileBadge });
  }
  return badges;
}

/**
 * The own profile as the screens may use it, or null without a text id: every text field holds a
 * string or null (a number becomes its decimal text, an object, array or boolean null), username is
 * "" when it is not text, the profile song is dropped without an id and badges without an id are left
 * out. Fields the answer did not carry stay absent.
 */
export function normaliseProfile(value: unknown): UserProfile | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  const profile = withTexts(value, TEXT_FIELDS);
  profile.username = textOrNull(value.username) ?? '';
  if ('profile_song' in value) profile.profile_song = songOf(value.profile_song);
  if ('badges' in value) profile.badges = badgesOf(value.badges);
  return profile as unknown as UserProfile;
}

const generation = createGeneration();
const loads = createOneLoadPerKey<string>();
const ME_LOAD = 'me';

export const useProfileStore = createPersistedStore<ProfileState, 'me' | 'meLoadedAt'>(
  {
    key: PROFILE_CACHE_KEY,
    fields: ['me', 'meLoadedAt'],
    accept: (stored) => {
      const me = normaliseProfile(stored.me);
      const meLoadedAt = me && typeof stored.meLoadedAt === 'number' ? stored.meLoadedAt : null;
      return { me, meLoadedAt };
    },
  },
  (set, get) => {
    /** One GET of the own profile; answers that began before a reset write nothing. */
    async function fetchMe(): Promise<void> {
      const held = get().me !== null;
      set({ isInitialLoading: !held, isRefreshing: held, error: null });
      const token = generation.current();
      try {
        const answer = await request<{ user?: unknown } | null>(endpoints.me);
        if (!generation.isCurrent(token)) return;
        const user = normaliseProfile(answer?.user);
        if (!user) throw new Error('profile answer without a user');
        set((current) => ({ me: keepIfSame(current.me, user), meLoadedAt: Date.now(), error: null }));
      } catch (error) {
        if (!generation.isCurrent(token)) return;
        set({ error: loadErrorText(error) });
      } finally {
        if (generation.isCurrent(token)) set({ isInitialLoading: false, isRefreshing: false });
      }
    }

    return {
      ...INITIAL,

      async loadMe(force = false) {
        if (loads.isRunning(ME_LOAD)) {
          if (!force) return;
          // The running load hands over its promise: wait for it, then load again. Forced calls that
          // arrive together share that second load.
          const token = generation.current();
          await loads.run(ME_LOAD, fetchMe);
          if (!generation.isCurrent(token)) return;
        }
        if (!force && get().me && isFresh(get().meLoadedAt, ME_FRESH_MS)) return;
        return loads.run(ME_LOAD, fetchMe);
      },

      reset() {
        generation.bump();
        loads.clear();
        set({ ...INITIAL });
      },
    };
  },
);

registerAccountStore('profile', { reset: () => useProfileStore.getState().reset() });

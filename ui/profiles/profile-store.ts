import { ApiError, endpoints, request } from '../core/api/index.ts';
import { createGeneration } from '../core/lib/generation.ts';
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { isFresh, keepIfSame } from '../core/lib/store-data.ts';
import { registerAccountStore } from '../core/session/account-stores.ts';
import { createPersistedStore } from '../core/stores/persist.ts';
import { normaliseProfile, type UserProfile } from './profile-record.ts';

export type { ProfileBadge, ProfileBadgeEntry, ProfileSong, UserProfile } from './profile-record.ts';

export const PROFILE_CACHE_KEY = 'velto-profile-cache';
/** The own profile counts as fresh for three minutes. */
export const ME_FRESH_MS = 180_000;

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

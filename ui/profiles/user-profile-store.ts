/**
 * Other users' profiles, keyed by the username their page is addressed by: one entry per shown
 * profile page. Opening a page loads its profile again from nothing (no profile or error of an
 * earlier visit shows); a reload keeps the held profile until its answer arrives; of the loads of one
 * username only the latest answer is applied, and an answer lands under its own username only.
 * Closing the page drops its entry, so answers that arrive later write nothing.
 *
 * Relationship changes (follow, unfollow, block, unblock) are never shown before the service decided
 * them: the call goes out, and once the service accepted it the profile loads again and shows what
 * the service made of it (a follow of a private account becomes a request). A refused or unreachable
 * call leaves the entry as the service last confirmed it.
 */
import { useEffect } from 'react';
import { create } from 'zustand';
import { ApiError, endpoints, request } from '../core/api/index.ts';
import { recordOf, textOf } from '../core/lib/fields.ts';
import { createLatest } from '../core/lib/latest.ts';
import { errorText } from '../core/lib/store-data.ts';
import { registerSignOutClear } from '../core/session/account-stores.ts';
import { setUserBlocked } from '../messaging/index.ts';
import { readUserProfileAnswer, relationOf, type LoadedProfile } from './profile-record.ts';

export const PROFILE_LOAD_FAILED = 'Couldnt load profile';

export interface UserProfileEntry {
  loaded: LoadedProfile | null;
  loading: boolean;
  error: string | null;
}

export interface UserProfileState {
  byUsername: Record<string, UserProfileEntry>;

  /** A page for this username opens: its profile loads from nothing. */
  open: (username: string) => Promise<void>;
  /** The page goes: its entry is dropped and answers still on their way write nothing. */
  close: (username: string) => void;
  /** Loads the shown profile again, keeping it held meanwhile. */
  reload: (username: string) => Promise<void>;
  /**
   * Unfollows (also withdrawing a pending request) when following or requested, else follows; once
   * accepted, `accepted` runs and the profile loads again (when its page is still shown). Rejects
   * with the failure when the call fails; nothing changes then.
   */
  toggleFollow: (username: string, accepted?: () => void) => Promise<void>;
  /** Blocks or unblocks, with the same rules as `toggleFollow`. */
  setBlocked: (username: string, block: boolean, accepted?: () => void) => Promise<void>;
  reset: () => void;
}

/** GET /users/{username}: an answer without `user.id` counts as a failure. */
async function fetchProfile(username: string): Promise<LoadedProfile> {
  const loaded = readUserProfileAnswer(await request<unknown>(endpoints.userProfile(username)));
  if (!loaded) throw new Error('profile answer without a user id');
  // Messages of someone the user blocked are never announced (block and unblock reload this).
  if (loaded.viewer) setUserBlocked(loaded.user.id, loaded.viewer.isBlocked);
  return loaded;
}

/**
 * Unblock is read whole, without unwrapping the envelope, so an object body with `success` false is
 * a failure here, with the service's message.
 */
async function sendBlock(username: string, block: boolean): Promise<void> {
  if (block) {
    await request(endpoints.userBlock(username));
    return;
  }
  const body = recordOf(await request<unknown>(endpoints.userUnblock(username), { raw: true }));
  if (body?.success !== false) return;
  const error = recordOf(body.error);
  const message = textOf(error?.message);
  if (message) throw new ApiError(message, 200, textOf(error?.code) ?? undefined);
  throw new Error('unblock refused');
}

const loads = createLatest<string>();

export const useUserProfileStore = create<UserProfileState>()((set, get) => {
  function write(username: string, change: (entry: UserProfileEntry) => UserProfileEntry): void {
    set((s) => {
      const entry = s.byUsername[username];
      return entry ? { byUsername: { ...s.byUsername, [username]: change(entry) } } : {};
    });
  }

  async function load(username: string): Promise<void> {
    const ticket = loads.begin(username);
    write(username, (entry) => ({ ...entry, loading: true }));
    let next: UserProfileEntry;
    try {
      next = { loaded: await fetchProfile(username), loading: false, error: null };
    } catch (error) {
      next = { loaded: null, loading: false, error: errorText(error, PROFILE_LOAD_FAILED) };
    }
    if (loads.isLatest(username, ticket)) write(username, () => next);
  }

  /** Sends a relationship change; once accepted, reloads the profile when its page is still shown. */
  async function change(username: string, send: () => Promise<void>, accepted?: () => void): Promise<void> {
    await send();
    if (!get().byUsername[username]) return;
    accepted?.();
    await load(username);
  }

  return {
    byUsername: {},

    async open(username) {
      set((s) => ({ byUsername: { ...s.byUsername, [username]: { loaded: null, loading: true, error: null } } }));
      await load(username);
    },

    close(username) {
      loads.begin(username);
      set((s) => {
        if (!(username in s.byUsername)) return {};
        const byUsername = { ...s.byUsername };
        delete byUsername[username];
        return { byUsername };
      });
    },

    reload: load,

    async toggleFollow(username, accepted) {
      const loaded = get().byUsername[username]?.loaded;
      if (!loaded) return;
      const { following, requested } = relationOf(loaded);
      const endpoint = following || requested ? endpoints.userUnfollow(username) : endpoints.userFollow(username);
      await change(username, async () => void (await request(endpoint)), accepted);
    },

    async setBlocked(username, block, accepted) {
      if (!get().byUsername[username]?.loaded) return;
      await change(username, () => sendBlock(username, block), accepted);
    },

    reset() {
      loads.clear();
      set({ byUsername: {} });
    },
  };
});

registerSignOutClear('user profiles', () => useUserProfileStore.getState().reset());

const OPENING: UserProfileEntry = { loaded: null, loading: true, error: null };

/** The profile a user page shows for its username: opening the page loads it, closing drops it. */
export function useUserProfile(username: string): UserProfileEntry {
  const entry = useUserProfileStore((s) => s.byUsername[username]);
  const open = useUserProfileStore((s) => s.open);
  const close = useUserProfileStore((s) => s.close);
  useEffect(() => {
    void open(username);
    return () => close(username);
  }, [username, open, close]);
  return entry ?? OPENING;
}

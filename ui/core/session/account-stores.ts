/**
 * The stores that hold one account's data. Each registers itself here when its module loads; the
 * session resets them on sign-out and on a failed session check, always in the order below, and
 * tells them who signed in after a successful one. Core code names only the slots, never the stores.
 */

export type AccountStoreSlot = 'profile' | 'playlist' | 'feed' | 'message';

export const ACCOUNT_STORE_ORDER: readonly AccountStoreSlot[] = ['profile', 'playlist', 'feed', 'message'];

export interface AccountStore {
  reset(): void;
  /** Called after every successful session check with the signed-in user's id. */
  signedIn?(userId: string): void;
}

const registered = new Map<AccountStoreSlot, AccountStore>();

export function registerAccountStore(slot: AccountStoreSlot, store: AccountStore): void {
  registered.set(slot, store);
}

/** Other stores that keep something of the signed-in account, cleared after the fixed slots in the order they registered. */
const clearedAfter = new Map<string, () => void>();

/** Registers a store that is not one of the fixed slots but must forget the account at sign-out (its viewer flags, its lists). */
export function registerSignOutClear(name: string, clear: () => void): void {
  clearedAfter.set(name, clear);
}

/**
 * Resets every registered account store in the fixed order, then clears the other registered
 * stores; one failing reset does not stop the rest.
 */
export function resetAccountStores(): void {
  for (const slot of ACCOUNT_STORE_ORDER) {
    try {
      registered.get(slot)?.reset();
    } catch (error) {
      console.error(`Couldnt reset the ${slot} store:`, error);
    }
  }
  for (const [name, clear] of clearedAfter) {
    try {
      clear();
    } catch (error) {
      console.error(`Couldnt clear the ${name} store:`, error);
    }
  }
}

export function announceSignedIn(userId: string): void {
  for (const slot of ACCOUNT_STORE_ORDER) {
    try {
      registered.get(slot)?.signedIn?.(userId);
    } catch (error) {
      console.error(`Couldnt start the ${slot} store:`, error);
    }
  }
}

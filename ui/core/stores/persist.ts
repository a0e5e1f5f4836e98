import { create, type StateCreator, type StoreApi, type UseBoundStore } from 'zustand';
import { persist, type PersistOptions, type PersistStorage, type StorageValue } from 'zustand/middleware';

/** Version of every stored record; a record of another version is not used. */
export const STORED_VERSION = 0;

/** The page's local storage, or null where there is none or it may not be touched. */
export function localStorageOrNull(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Storage adapter for persisted stores. Reading never throws: a missing, unparsable or
 * wrong-version record means "nothing stored". Writing never throws either: storage that is
 * missing, full or refusing writes costs only a console warning naming the key.
 */
export function safeJsonStorage<S>(): PersistStorage<S> {
  return {
    getItem(name) {
      let text: string | null;
      try {
        const storage = localStorageOrNull();
        if (!storage) return null;
        text = storage.getItem(name);
      } catch {
        return null;
      }
      if (text === null) return null;
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        return null;
      }
      if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
      const record = parsed as { state?: unknown; version?: unknown };
      if (record.version !== STORED_VERSION) {
        console.error(`Ignoring stored "${name}": version ${JSON.stringify(record.version)} is not ${STORED_VERSION}`);
        return null;
      }
      if (typeof record.state !== 'object' || record.state === null || Array.isArray(record.state)) return null;
      return { state: record.state as S, version: STORED_VERSION };
    },
    setItem(name, value: StorageValue<S>) {
      try {
        const storage = localStorageOrNull();
        if (!storage) throw new Error('local storage is unavailable');
        storage.setItem(name, JSON.stringify(value));
      } catch (error) {
        console.warn(`Couldnt save "${name}" to local storage:`, error);
      }
    },
    removeItem(name) {
      try {
        localStorageOrNull()?.removeItem(name);
      } catch (error) {
        console.warn(`Couldnt remove "${name}" from local storage:`, error);
      }
    },
  };
}

export interface PersistedStoreConfig<S, K extends keyof S> {
  /** The local-storage key, `velto-…`. */
  key: string;
  /** The only fields written and restored. */
  fields: readonly K[];
  /**
   * Checks stored values before they are used; return only the fields that may be restored.
   * Defaults to taking every listed field as stored.
   */
  accept?: (stored: Partial<Record<K, unknown>>) => Partial<Pick<S, K>>;
}

function pick<S, K extends keyof S>(state: S, fields: readonly K[]): Pick<S, K> {
  const out = {} as Pick<S, K>;
  for (const field of fields) out[field] = state[field];
  return out;
}

/**
 * Creates a zustand store persisted under `key` as `{state, version: 0}`. The stored record is read
 * synchronously at creation, before any screen reads the store, and written after every change.
 */
export function createPersistedStore<S, K extends keyof S>(
  config: PersistedStoreConfig<S, K>,
  initializer: StateCreator<S, [['zustand/persist', unknown]], []>,
): UseBoundStore<StoreApi<S>> {
  const options: PersistOptions<S, Pick<S, K>> = {
    name: config.key,
    version: STORED_VERSION,
    storage: safeJsonStorage<Pick<S, K>>(),
    partialize: (state) => pick(state, config.fields),
    merge: (persisted, current) => {
      if (typeof persisted !== 'object' || persisted === null) return current;
      const stored: Partial<Record<K, unknown>> = {};
      for (const field of config.fields) {
        if (Object.prototype.hasOwnProperty.call(persisted, field)) {
          stored[field] = (persisted as Record<K, unknown>)[field];
        }
      }
      const accepted = config.accept ? config.accept(stored) : (stored as Partial<Pick<S, K>>);
      return { ...current, ...accepted };
    },
  };
  return create<S>()(persist(initializer, options));
}

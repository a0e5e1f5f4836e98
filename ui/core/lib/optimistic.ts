/**
 * Optimistic changes with rollback to the last value the service confirmed.
 *
 * A change shows its new value at once and sends the call. When the call fails and no newer change
 * for the same key began meanwhile, the value moves back to the last confirmed one (not merely to
 * the value before this change, which may itself have been optimistic).
 */
export interface OptimisticChange<V> {
  /** The value shown before this change (taken as confirmed when nothing is pending for the key). */
  from: V;
  /** The value to show at once. */
  to: V;
  /** Writes a value into the store. */
  apply: (value: V) => void;
  /** The service call; a rejection rolls back. */
  send: () => Promise<unknown>;
}

export interface Optimistic<K, V> {
  /** Resolves true when the service accepted the change, false when it was rolled back or superseded. */
  change(key: K, change: OptimisticChange<V>): Promise<boolean>;
  isPending(key: K): boolean;
  /** The value the newest pending change for the key shows; undefined when nothing is pending. */
  pendingValue(key: K): V | undefined;
  /**
   * A fresh answer from the service (a reload) told the confirmed value while a change is pending:
   * a later rollback goes back to it. Does nothing when no change is pending for the key.
   */
  confirm(key: K, value: V): void;
  /** Forget all pending bookkeeping (a reset); late answers then neither confirm nor roll back. */
  clear(): void;
}

export function createOptimistic<K, V>(): Optimistic<K, V> {
  interface Entry {
    confirmed: V;
    pending: number;
    newest: number;
    shown: V;
  }
  let epoch = 0;
  let counter = 0;
  const entries = new Map<K, Entry>();

  return {
    async change(key, { from, to, apply, send }) {
      const myEpoch = epoch;
      let entry = entries.get(key);
      if (!entry) {
        entry = { confirmed: from, pending: 0, newest: 0, shown: to };
        entries.set(key, entry);
      }
      counter += 1;
      const ticket = counter;
      entry.pending += 1;
      entry.newest = ticket;
      entry.shown = to;
      apply(to);
      let ok = false;
      try {
        await send();
        ok = true;
      } catch {
        ok = false;
      }
      if (myEpoch !== epoch) return false;
      if (ok) entry.confirmed = to;
      else if (entry.newest === ticket) apply(entry.confirmed);
      entry.pending -= 1;
      if (entry.pending === 0) entries.delete(key);
      return ok;
    },
    isPending: (key) => entries.has(key),
    pendingValue: (key) => entries.get(key)?.shown,
    confirm(key, value) {
      const entry = entries.get(key);
      if (entry) entry.confirmed = value;
    },
    clear() {
      epoch += 1;
      entries.clear();
    },
  };
}

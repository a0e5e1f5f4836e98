/**
 * Latest answer wins: each call for a key takes a ticket; only the answer of the newest ticket for
 * that key may be applied. Older answers that arrive later are dropped by the caller.
 */
export interface Latest<K> {
  begin(key: K): number;
  isLatest(key: K, ticket: number): boolean;
  /** Forget every key; tickets taken before are no longer latest. */
  clear(): void;
}

export function createLatest<K = string>(): Latest<K> {
  let counter = 0;
  const newest = new Map<K, number>();
  return {
    begin(key) {
      counter += 1;
      newest.set(key, counter);
      return counter;
    },
    isLatest: (key, ticket) => newest.get(key) === ticket,
    clear: () => newest.clear(),
  };
}

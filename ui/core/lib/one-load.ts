/**
 * One load per key at a time. `run` starts the load unless one for the same key is still running,
 * in which case it returns the running promise (callers that must drop, not join, check `isRunning`).
 */
export interface OneLoadPerKey<K> {
  isRunning(key: K): boolean;
  run<T>(key: K, load: () => Promise<T>): Promise<T>;
  /** Forget the running loads (a reset); their promises still settle, but new loads may start. */
  clear(): void;
}

export function createOneLoadPerKey<K = string>(): OneLoadPerKey<K> {
  const running = new Map<K, Promise<unknown>>();
  return {
    isRunning: (key) => running.has(key),
    run<T>(key: K, load: () => Promise<T>): Promise<T> {
      const existing = running.get(key);
      if (existing) return existing as Promise<T>;
      const promise = (async () => load())();
      running.set(key, promise);
      const forget = () => {
        if (running.get(key) === promise) running.delete(key);
      };
      promise.then(forget, forget);
      return promise;
    },
    clear: () => running.clear(),
  };
}

import { ApiError } from '../api/api-error.ts';

/** Two values are the same data when identical or when their JSON texts are equal. */
export function sameData(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  try {
    const ja = JSON.stringify(a);
    const jb = JSON.stringify(b);
    return ja !== undefined && ja === jb;
  } catch {
    return false;
  }
}

/** Returns `previous` when `next` holds the same data, so subscribers keyed on identity do not redraw. */
export function keepIfSame<T>(previous: T, next: T): T {
  return sameData(previous, next) ? previous : next;
}

/** A loaded-at time is fresh when it is set and younger than `maxAgeMs`. */
export function isFresh(loadedAt: number | null | undefined, maxAgeMs: number, now: number = Date.now()): boolean {
  return typeof loadedAt === 'number' && Number.isFinite(loadedAt) && now - loadedAt < maxAgeMs;
}

/** The service's own words for an ApiError, otherwise the caller's fixed text. */
export function errorText(error: unknown, fallback: string): string {
  return error instanceof ApiError ? error.message : fallback;
}

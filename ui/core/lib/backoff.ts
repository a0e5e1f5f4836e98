/** The wait before retry number `attempt` (0 for the first): `baseMs` doubled per attempt, at most `maxMs`. */
export function backoffDelay(attempt: number, baseMs: number, maxMs: number): number {
  return Math.min(baseMs * 2 ** Math.max(0, attempt), maxMs);
}

/**
 * A field that a screen draws as text: a string as it came, a finite number as its decimal text,
 * anything else (an object, an array, null, a boolean) dropped as null, so React never meets it.
 */
export function textOrNull(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

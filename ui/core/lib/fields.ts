/**
 * Readers of one field of an answer or a stored record. Every normaliser builds its typed record from
 * these, so a field that arrives in the wrong type is coerced or dropped the same way everywhere:
 * absent or unusable reads as null (or an empty list), never as a second spelling.
 */
import { isRecord } from './record.ts';

export { isRecord };

export type Fields = Record<string, unknown>;

/**
 * A field that a screen draws as text: a string as it came, a finite number as its decimal text,
 * anything else (an object, an array, null, a boolean) dropped as null, so React never meets it.
 */
export function textOrNull(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/** Text exactly as sent; anything that is not a string is null. */
export function textOf(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** Text with something other than blanks in it, as sent (a finite number as its decimal text); else null. */
export function filledText(value: unknown): string | null {
  const text = textOrNull(value);
  return text !== null && text.trim() !== '' ? text : null;
}

/** Text with its outer blanks removed; "" for anything that is not a string. */
export function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** A finite number, or null. */
export function numberOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/**
 * A count: a finite number, or a text holding one, that is not negative, rounded down; else null.
 * Callers that show a count without one write `?? 0`.
 */
export function countOf(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : null;
}

/** An id: a non-empty text, or a finite number as its decimal text; else null. */
export function idOf(value: unknown): string | null {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return typeof value === 'string' && value !== '' ? value : null;
}

/** A yes/no the service sent as a boolean; anything else is null. */
export function booleanOf(value: unknown): boolean | null {
  return typeof value === 'boolean' ? value : null;
}

/** True only for a boolean true: a flag that is absent or malformed reads as false. */
export function flagOf(value: unknown): boolean {
  return value === true;
}

/** The object, or null for anything else (null, a list, a text). */
export function recordOf(value: unknown): Fields | null {
  return isRecord(value) ? value : null;
}

/** The elements of a list that are objects; anything that is not a list gives none. */
export function objectsOf(value: unknown): Fields[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

/** Reads the elements of a list, leaving out those the reader refuses. */
export function listOf<T>(value: unknown, read: (fields: Fields) => T | null): T[] {
  const out: T[] = [];
  for (const fields of objectsOf(value)) {
    const record = read(fields);
    if (record !== null) out.push(record);
  }
  return out;
}

/** The first of `keys` whose value the reader accepts; else null. */
export function firstOf<T>(fields: Fields, read: (value: unknown) => T | null, ...keys: string[]): T | null {
  for (const key of keys) {
    const value = read(fields[key]);
    if (value !== null) return value;
  }
  return null;
}

import crypto from 'node:crypto';
import { fieldError, fieldName } from './input.ts';

export function newId(prefix: string): string {
  return `${prefix}_${crypto.randomBytes(9).toString('base64url')}`;
}

/** Current time as the ISO text every table stores. Successive calls never return the same text. */
let lastNow = 0;
export function nowIso(): string {
  let t = Date.now();
  if (t <= lastNow) t = lastNow + 1;
  lastNow = t;
  return new Date(t).toISOString();
}

export function isoMinus(ms: number): string {
  return new Date(Date.now() - ms).toISOString();
}

export function sha256(text: string): string {
  return crypto.createHash('sha256').update(text).digest('hex');
}

export function randomToken(bytes = 32): string {
  return crypto.randomBytes(bytes).toString('base64url');
}

export function safeEqual(a: string, b: string): boolean {
  const ab = Buffer.from(a);
  const bb = Buffer.from(b);
  return ab.length === bb.length && crypto.timingSafeEqual(ab, bb);
}

/** Opaque keyset cursors: a small JSON object in base64url. */
export function encodeCursor(values: Record<string, string | number>): string {
  return Buffer.from(JSON.stringify(values)).toString('base64url');
}

export function decodeCursor<K extends string>(text: string | undefined, keys: readonly K[], name = 'cursor'): Record<K, string> | null {
  if (text === undefined || text === '') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(Buffer.from(text, 'base64url').toString('utf8'));
  } catch {
    throw fieldError(name, `The ${fieldName(name)} is not valid.`);
  }
  if (!parsed || typeof parsed !== 'object') throw fieldError(name, `The ${fieldName(name)} is not valid.`);
  const out = {} as Record<K, string>;
  for (const k of keys) {
    const v = (parsed as Record<string, unknown>)[k];
    if (typeof v !== 'string' && typeof v !== 'number') throw fieldError(name, `The ${fieldName(name)} is not valid.`);
    out[k] = String(v);
  }
  return out;
}

/** Escapes a user's search text for LIKE ... ESCAPE '\'. */
export function likePattern(text: string): string {
  return `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export function prefixPattern(text: string): string {
  return `${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export function parseJson<T>(text: string | null | undefined, fallback: T): T {
  if (!text) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** Page a list that was fetched with one extra row: cut it and tell whether more exist. */
export function pageOf<T>(rows: T[], limit: number, cursorOf: (last: T) => string): { items: T[]; nextCursor: string | null; hasMore: boolean } {
  const hasMore = rows.length > limit;
  const items = hasMore ? rows.slice(0, limit) : rows;
  const last = items[items.length - 1];
  return { items, hasMore, nextCursor: hasMore && last !== undefined ? cursorOf(last) : null };
}

/** Reads the created-at cursor of the song lists; accepts the plain time or the JSON text it came as. */
export function createdCursor(cursorCreatedAt: string | undefined, cursorId: string | undefined, idKey = 'cursorId', name = 'cursorCreatedAt'): { at: string; id: string } | null {
  if (!cursorCreatedAt) return null;
  let at = cursorCreatedAt;
  let id = cursorId ?? '';
  if (at.startsWith('{')) {
    try {
      const parsed = JSON.parse(at) as Record<string, unknown>;
      at = String(parsed.cursorCreatedAt ?? '');
      id = String(parsed[idKey] ?? id);
    } catch {
      throw fieldError(name, `The ${fieldName(name)} is not valid.`);
    }
  }
  if (Number.isNaN(Date.parse(at))) throw fieldError(name, `The ${fieldName(name)} is not valid.`);
  return { at, id };
}


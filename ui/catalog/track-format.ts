// Texts of the track page: duration, release year, last-updated date, the joined meta line and the source label.
import { dateFormat } from '../core/lib/date-format.ts';

/** Milliseconds as m:ss, to the nearest second (halves up); nothing for a missing or non-positive length. */
export function trackDuration(ms: unknown): string | null {
  if (typeof ms !== 'number' || !Number.isFinite(ms) || ms <= 0) return null;
  const total = Math.floor(ms / 1000 + 0.5);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

const DATE_ONLY = /^(\d{4})(-\d{2}(-\d{2})?)?$/;
const DATE_TIME = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?$/i;

/** Milliseconds of a date text in one of the forms the service sends, or NaN. */
function parseDate(text: string): number {
  const trimmed = text.trim();
  return DATE_ONLY.test(trimmed) || DATE_TIME.test(trimmed) ? Date.parse(trimmed) : Number.NaN;
}

/**
 * The year of a date (a moment in local time; a calendar date as written, so that 2021-01-01 stays
 * 2021 west of Greenwich); text that is not a date gives its first four characters.
 */
export function releaseYear(text: string | null | undefined): string | null {
  if (!text) return null;
  const dateOnly = DATE_ONLY.exec(text.trim());
  if (dateOnly) return dateOnly[1] as string;
  const time = parseDate(text);
  if (!Number.isNaN(time)) return String(new Date(time).getFullYear()).padStart(4, '0');
  return text.length >= 4 ? text.slice(0, 4) : text;
}

/** A date such as "Jun 15, 2021" in the user's locale, or "Unknown". */
export function lastUpdatedText(text: string | null | undefined, locale?: string): string {
  if (!text) return 'Unknown';
  const time = parseDate(text);
  if (Number.isNaN(time)) return 'Unknown';
  return dateFormat({ year: 'numeric', month: 'short', day: 'numeric' }, locale).format(time);
}

/** The non-empty parts joined with " · ". */
export function joinedLine(parts: ReadonlyArray<string | null | undefined | false>): string {
  return parts.filter((part): part is string => typeof part === 'string' && part !== '').join(' · ');
}

export function sourceLabel(kind: 'velto' | 'apple', source?: string | null): string {
  if (kind === 'velto') return 'Velto';
  if (source === 'spotify') return 'Spotify';
  if (source === 'deezer') return 'Deezer';
  return 'Apple Music';
}

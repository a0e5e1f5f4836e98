/**
 * Lyrics of velto tracks: the record and its one request, which lines show and in which language,
 * the line being sung at a time, how far the panel's column moves to centre it, and what a tap on a
 * line seeks to.
 */
import { ApiError, endpoints, request } from '../core/api/index.ts';
import { isRecord, objectsOf } from '../core/lib/fields.ts';

export const LYRICS_FAILED = 'Couldnt load lyrics';
const NOT_FOUND_CODE = 'MUSIC_VELTO_SONG_LYRICS_NOT_FOUND';

export interface LyricLine {
  /** Start in milliseconds; 0 when the service sent no finite number. */
  t: number;
  /** Whether `t` came as a finite number (only such lines can be jumped to). */
  timed: boolean;
  /** The English text (for an English song, the line itself); empty when absent or blank. */
  e: string;
  /** The text in the song's own language; empty when absent or blank. */
  o: string;
}

export interface LyricsRecord {
  isSynced: boolean;
  lines: LyricLine[];
  /** The song's language; "en" when absent. */
  language: string;
  hasTranslation: boolean;
  plainText: string | null;
}

/** Song language first, or English first. */
export type LyricsPreference = 'song' | 'english';

function lineText(value: unknown): string {
  return typeof value === 'string' && value.trim() !== '' ? value : '';
}

export function readLyrics(value: unknown): LyricsRecord | null {
  if (!isRecord(value)) return null;
  const language = typeof value.original_language === 'string' && value.original_language.trim() ? value.original_language.trim() : 'en';
  return {
    isSynced: value.is_synced === true,
    lines: objectsOf(value.lyrics_json).map((line) => {
      const timed = typeof line.t === 'number' && Number.isFinite(line.t);
      return { t: timed ? (line.t as number) : 0, timed, e: lineText(line.e), o: lineText(line.o) };
    }),
    language,
    hasTranslation: value.has_translation === true,
    plainText: typeof value.plain_text === 'string' ? value.plain_text : null,
  };
}

/** The lines drawn: none for an unsynced record; never an instrumental marker or an empty line. */
export function shownLines(record: LyricsRecord | null): LyricLine[] {
  if (!record || !record.isSynced) return [];
  return record.lines.filter((line) => line.e.trim() !== '♪' && (line.e || line.o).trim() !== '');
}

export function displayText(line: LyricLine, preference: LyricsPreference): string {
  const [first, second] = preference === 'song' ? [line.o, line.e] : [line.e, line.o];
  return (first || second).trim();
}

export function isTranslatedLine(line: LyricLine): boolean {
  return line.e !== '' && line.o !== '';
}

/** The song language first for a song not in English, else English first. */
export function songPreference(record: LyricsRecord | null): LyricsPreference {
  return record && record.language !== 'en' ? 'song' : 'english';
}

/** A song not in English that has an English translation. */
export function isTranslatable(record: LyricsRecord | null): boolean {
  return !!record && record.language !== 'en' && (record.hasTranslation || record.lines.some(isTranslatedLine));
}

/** The line sung at `seconds`: −1 without lines, 0 before the first line starts. */
export function activeLine(lines: readonly LyricLine[], seconds: number): number {
  if (lines.length === 0) return -1;
  const ms = seconds * 1000;
  let index = -1;
  for (const line of lines) {
    if (line.t > ms) break;
    index += 1;
  }
  return Math.max(index, 0);
}

/** What a tap on a line seeks to (a fraction of the length), or null when it does nothing. */
export function seekFraction(line: LyricLine, duration: number): number | null {
  if (!line.timed || !(duration > 0)) return null;
  return line.t / 1000 / duration;
}

export interface FollowGeometry {
  lineTop: number;
  lineHeight: number;
  viewportHeight: number;
  columnHeight: number;
}

/** How far the column moves up so the line sits in the middle of the viewport, kept inside the column. */
export function followOffset({ lineTop, lineHeight, viewportHeight, columnHeight }: FollowGeometry): number {
  const centred = lineTop + lineHeight / 2 - viewportHeight / 2;
  return Math.min(Math.max(centred, 0), Math.max(0, columnHeight - viewportHeight));
}

/** Moves smaller than half a pixel are not applied. */
export function isVisibleMove(from: number, to: number): boolean {
  return Math.abs(to - from) >= 0.5;
}

export interface PanelLoadState {
  loading: boolean;
  error: string | null;
  record: LyricsRecord | null;
}

/** The panel shows while loading or after a failure only for a track hinted to have lyrics, and otherwise only with a record. */
export function isPanelVisible(state: PanelLoadState, hinted: boolean): boolean {
  if (state.loading || state.error) return hinted;
  return state.record !== null;
}

/** The lyrics of a velto track, or null when it has none; other failures are passed on. */
export async function fetchLyrics(trackId: string): Promise<LyricsRecord | null> {
  let answer: unknown;
  try {
    answer = await request(endpoints.trackLyrics(trackId));
  } catch (error) {
    if (error instanceof ApiError && (error.status === 404 || error.code === NOT_FOUND_CODE)) return null;
    throw error;
  }
  return isRecord(answer) ? readLyrics(answer.lyrics) : null;
}

/** The answer a lyrics view holds: the record, or null for a track without lyrics. */
export interface LyricsAnswer {
  record: LyricsRecord | null;
}

/** Fetches for a view: any failure reads as the fixed text, never the service's words. */
export async function loadLyrics(trackId: string): Promise<LyricsAnswer> {
  try {
    return { record: await fetchLyrics(trackId) };
  } catch {
    throw new Error(LYRICS_FAILED);
  }
}

/** The lyrics page of a velto track. */
export function lyricsPath(trackId: string): string {
  return `/tracks/${encodeURIComponent(trackId)}/lyrics`;
}

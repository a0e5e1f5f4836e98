import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  activeLine,
  displayText,
  fetchLyrics,
  followOffset,
  isPanelVisible,
  isTranslatable,
  isVisibleMove,
  readLyrics,
  seekFraction,
  shownLines,
  type LyricLine,
} from './lyrics.ts';
import { fakeService, ok } from './test-service.ts';

const record = (fields: Record<string, unknown>) => readLyrics({ is_synced: true, ...fields })!;
const line = (t: unknown, e: unknown, o: unknown = '') => readLyrics({ lyrics_json: [{ t, e, o }] })!.lines[0]!;

afterEach(() => vi.unstubAllGlobals());

describe('shown lines and display text', () => {
  it('drops instrumental markers and empty lines, keeps a translated line with a blank English text', () => {
    const lines = shownLines(
      record({
        lyrics_json: [
          { t: 0, e: ' ♪ ', o: 'x' },
          { t: 1, e: '', o: '  ' },
          { t: 2, e: '   ', o: 'Hola' },
          { t: 3, e: 'Hello', o: 'Hola' },
          { t: 4, e: 5, o: null },
          'not a line',
        ],
      }),
    );
    expect(lines.map((l) => l.t)).toEqual([2, 3]);
  });

  it('shows no lines of an unsynced record, nor of a lyrics_json that is not a list', () => {
    expect(shownLines(record({ is_synced: false, lyrics_json: [{ t: 0, e: 'a' }] }))).toEqual([]);
    expect(shownLines(record({ lyrics_json: { t: 0 } }))).toEqual([]);
  });

  it.each<[LyricLine, 'song' | 'english', string]>([
    [line(0, ' Hello ', ' Hola '), 'song', 'Hola'],
    [line(0, ' Hello ', ' Hola '), 'english', 'Hello'],
    [line(0, '  ', 'Hola'), 'english', 'Hola'],
    [line(0, 'Hello', ''), 'song', 'Hello'],
    [line(0, '', ''), 'song', ''],
  ])('%j with %s first reads "%s"', (given, preference, expected) => {
    expect(displayText(given, preference)).toBe(expected);
  });
});

describe('translatable', () => {
  it.each([
    ['English', { original_language: 'en', has_translation: true }, false],
    ['no language (English)', { has_translation: true }, false],
    ['Spanish with has_translation', { original_language: 'es', has_translation: true }, true],
    ['Spanish with one translated line', { original_language: 'es', lyrics_json: [{ t: 0, e: 'Hi', o: 'Hola' }] }, true],
    ['Spanish with neither', { original_language: 'es', lyrics_json: [{ t: 0, e: '', o: 'Hola' }] }, false],
  ])('%s: %s', (_label, fields, expected) => {
    expect(isTranslatable(record(fields))).toBe(expected);
  });
});

describe('active line', () => {
  const lines = [line(5000, 'a'), line(10_000, 'b'), line(15_000, 'c')];
  it.each([
    ['0 s with the first line at 5 s', lines, 0, 0],
    ['exactly at a start', lines, 10, 1],
    ['between lines', lines, 12.3, 1],
    ['after the last', lines, 99, 2],
    ['no lines', [], 3, -1],
    ['absent t counts as 0', [line(undefined, 'a'), line(2000, 'b')], 1, 0],
  ])('%s', (_label, given, seconds, expected) => {
    expect(activeLine(given, seconds)).toBe(expected);
  });
});

describe('fetching lyrics', () => {
  it.each([
    ['a 404', () => ({ status: 404, body: { success: false, error: { code: 'X', message: 'gone' } } }), null],
    ['the code under another status', () => ({ status: 400, body: { success: false, error: { code: 'MUSIC_VELTO_SONG_LYRICS_NOT_FOUND', message: 'none' } } }), null],
    ['an answer without lyrics', ok({}), null],
  ])('%s means none', async (_label, answer, expected) => {
    fakeService({ 'GET /music/velto/songs/t1/lyrics': answer });
    await expect(fetchLyrics('t1')).resolves.toBe(expected);
  });

  it('passes any other failure on', async () => {
    fakeService({ 'GET /music/velto/songs/t1/lyrics': () => ({ status: 500, body: { success: false, error: { code: 'BOOM', message: 'boom' } } }) });
    await expect(fetchLyrics('t1')).rejects.toThrow('boom');
  });
});

describe('panel visibility', () => {
  const found = record({});
  it.each([
    ['loading', { loading: true, error: null, record: null }, [true, false]],
    ['found', { loading: false, error: null, record: found }, [true, true]],
    ['not found', { loading: false, error: null, record: null }, [false, false]],
    ['failed', { loading: false, error: 'Couldnt load lyrics', record: null }, [true, false]],
  ])('%s: hinted, unhinted', (_label, state, [hinted, unhinted]) => {
    expect(isPanelVisible(state, true)).toBe(hinted);
    expect(isPanelVisible(state, false)).toBe(unhinted);
  });
});

describe('following the sung line', () => {
  it.each([
    ['centred', { lineTop: 300, lineHeight: 40, viewportHeight: 248, columnHeight: 1000 }, 196],
    ['clamped at the top', { lineTop: 20, lineHeight: 40, viewportHeight: 248, columnHeight: 1000 }, 0],
    ['clamped at the bottom', { lineTop: 980, lineHeight: 20, viewportHeight: 248, columnHeight: 1000 }, 752],
    ['a column shorter than the viewport', { lineTop: 100, lineHeight: 20, viewportHeight: 248, columnHeight: 200 }, 0],
  ])('%s', (_label, geometry, expected) => {
    expect(followOffset(geometry)).toBe(expected);
  });

  it('applies moves of half a pixel or more only', () => {
    expect(isVisibleMove(100, 100.4)).toBe(false);
    expect(isVisibleMove(100, 100.6)).toBe(true);
  });
});

describe('tapping a line', () => {
  it.each([
    ['a timed line of the track playing', line(30_000, 'a'), 120, 0.25],
    ['a duration of 0 (another track, or nothing playing)', line(30_000, 'a'), 0, null],
    ['a line without a time', line(undefined, 'a'), 120, null],
    ['a time that is not a number', line('30', 'a'), 120, null],
  ])('%s', (_label, given, duration, expected) => {
    expect(seekFraction(given, duration)).toBe(expected);
  });
});

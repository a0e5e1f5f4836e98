import { describe, expect, it } from 'vitest';
import { joinedLine, lastUpdatedText, releaseYear, sourceLabel, trackDuration } from './track-format.ts';

describe('track page texts', () => {
  it.each<[unknown, string | null]>([
    [59_500, '1:00'],
    [187_400, '3:07'],
    [3_725_000, '62:05'],
    [0, null],
    [-5, null],
    [null, null],
    [Number.NaN, null],
  ])('duration %s reads %s', (ms, text) => {
    expect(trackDuration(ms)).toBe(text);
  });

  it.each<[string | null, string | null]>([
    ['2021-06-15', '2021'],
    ['Spring 2021', 'Spri'],
    ['99', '99'],
    ['', null],
    [null, null],
  ])('release date %s gives %s', (date, year) => {
    expect(releaseYear(date)).toBe(year);
  });

  it('shows the last-updated date with an abbreviated month, or "Unknown"', () => {
    expect(lastUpdatedText('2024-03-05T12:00:00Z', 'en-US')).toBe('Mar 5, 2024');
    expect(lastUpdatedText('not a date')).toBe('Unknown');
    expect(lastUpdatedText(null)).toBe('Unknown');
  });

  it('joins the non-empty parts with a middle dot', () => {
    expect(joinedLine(['2021', null, '', '3:07', false, '120 BPM'])).toBe('2021 · 3:07 · 120 BPM');
  });

  it.each([
    ['velto', 'spotify', 'Velto'],
    ['apple', 'spotify', 'Spotify'],
    ['apple', 'deezer', 'Deezer'],
    ['apple', undefined, 'Apple Music'],
  ] as const)('kind %s with source %s is labelled %s', (kind, source, label) => {
    expect(sourceLabel(kind, source)).toBe(label);
  });
});

import { describe, expect, it } from 'vitest';
import { booleanOf, countOf, filledText, firstOf, flagOf, idOf, listOf, numberOf, objectsOf, recordOf, textOf, textOrNull, trimmedText } from './fields.ts';

describe('field readers', () => {
  const odd = [undefined, null, {}, [], true];

  it.each([
    ['textOf', textOf, ['a ', ''], [7, ...odd]],
    ['textOrNull', textOrNull, ['a', '', 7], [NaN, ...odd]],
    ['filledText', filledText, ['a', ' a ', 7], ['', '  ', NaN, ...odd]],
    ['numberOf', numberOf, [0, -2.5], ['3', NaN, Infinity, ...odd]],
    ['idOf', idOf, ['x1', 42], ['', NaN, ...odd]],
    ['booleanOf', booleanOf, [true, false], ['true', 1, undefined, null, {}]],
  ] as const)('%s keeps good values and drops malformed ones', (_name, read, good, bad) => {
    const reader = read as (value: unknown) => unknown;
    for (const value of good) expect(reader(value), String(value)).not.toBeNull();
    for (const value of bad) expect(reader(value), JSON.stringify(value)).toBeNull();
  });

  it.each([
    [12, 12],
    [2.9, 2],
    ['7', 7],
    [0, 0],
    [undefined, null],
    [null, null],
    ['lots', null],
    ['', null],
    [NaN, null],
    [-3, null],
  ])('count %j reads %j', (value, expected) => {
    expect(countOf(value)).toBe(expected);
  });

  it('reads numbers as ids and texts, trims, and takes only a boolean true as a flag', () => {
    expect(idOf(42)).toBe('42');
    expect(textOrNull(1.5)).toBe('1.5');
    expect(trimmedText('  x ')).toBe('x');
    expect(trimmedText(3)).toBe('');
    expect([true, 'true', 1, null].map(flagOf)).toEqual([true, false, false, false]);
  });

  it('reads records and lists leniently', () => {
    expect(recordOf([1])).toBeNull();
    expect(recordOf({ a: 1 })).toEqual({ a: 1 });
    expect(objectsOf([{ a: 1 }, null, 3, [], { b: 2 }])).toEqual([{ a: 1 }, { b: 2 }]);
    expect(objectsOf('nope')).toEqual([]);
    expect(listOf([{ id: 'a' }, { id: '' }, 'x'], (f) => idOf(f.id))).toEqual(['a']);
  });

  it('takes the first key whose value the reader accepts', () => {
    expect(firstOf({ a: 3, b: 'x', c: 'y' }, textOf, 'a', 'b', 'c')).toBe('x');
    expect(firstOf({ a: 3 }, textOf, 'a', 'z')).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import {
  defaultDateOfBirth,
  filterUsername,
  isOldEnough,
  isValidEmail,
  isValidPassword,
  parseLocalDate,
  usernameRuleMessage,
} from './signup-rules.ts';

describe('sign-up field rules', () => {
  it.each([
    ['a@b.c', true],
    ['  ana@velto.test  ', true],
    ['a@bc', false],
    ['ab.cd', false],
    ['@.c', false],
    ['', false],
  ])('email %j valid: %s', (email, valid) => {
    expect(isValidEmail(email)).toBe(valid);
  });

  it.each([
    ['abcdefgh1', false, 'no capital letter'],
    ['Abcdefgh1', true, 'capital, digit, 9 characters'],
    ['Abcdefg1', true, 'exactly 8 characters'],
    ['Abcdef1', false, 'seven characters'],
    ['ABCDEFGH', false, 'no digit'],
    ['Ábcdefgh1', false, 'only A to Z count as capitals'],
  ])('password %j valid: %s (%s)', (password, valid) => {
    expect(isValidPassword(password)).toBe(valid);
  });

  it('accepts a birthday exactly 13 years ago today and refuses the next day', () => {
    const now = new Date(2026, 4, 20, 15, 30);
    expect(isOldEnough('2013-05-20', now)).toBe(true);
    expect(isOldEnough('2013-05-21', now)).toBe(false);
    expect(isOldEnough('1990-01-01', now)).toBe(true);
  });

  it.each(['', '2013-02-30', '20130520', 'not a date'])('refuses the date text %j', (text) => {
    expect(isOldEnough(text, new Date(2026, 4, 20))).toBe(false);
  });

  it('parses a date as local midnight', () => {
    const date = parseLocalDate('2008-03-09');
    expect(date && [date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2008, 2, 9, 0]);
  });

  it('starts the date of birth at today 18 years ago', () => {
    expect(defaultDateOfBirth(new Date(2026, 0, 7, 23, 59))).toBe('2008-01-07');
  });

  it.each([
    ['AbC d!', 'abcd'],
    ['A b C d !', 'abcd'],
    ['dj.Velto_99', 'dj.velto_99'],
    ['émile-ß', 'mile'],
  ])('the username field keeps %j as %j', (typed, kept) => {
    expect(filterUsername(typed)).toBe(kept);
  });

  it.each([
    ['ab', 'Username must be at least 3 characters'],
    ['a'.repeat(31), 'Username must be at most 30 characters'],
    ['abc-d', 'Use letters, numbers, underscores, and periods only'],
    ['abc', null],
    ['a'.repeat(30), null],
  ])('username %j breaks the rule %j', (username, message) => {
    expect(usernameRuleMessage(username)).toBe(message);
  });
});

/** Field rules of the sign-up wizard and the reset page. Pure functions, so they can be tested alone. */

export const EMAIL_MESSAGE = 'Enter a valid email address.';
/** The longest address mail systems carry; the service refuses longer ones. */
export const EMAIL_MAX_LENGTH = 254;
export const PASSWORD_MESSAGE = 'Use at least 8 characters with one uppercase letter and one number.';
export const AGE_MESSAGE = 'You must be at least 13 to use Velto Music.';

export const USERNAME_MIN = 3;
export const USERNAME_MAX = 30;
const MINIMUM_AGE = 13;
const DEFAULT_AGE = 18;

/** Trimmed text with an at sign and a full stop, at least 5 characters long. */
export function isValidEmail(text: string): boolean {
  const email = text.trim();
  return email.length >= 5 && email.includes('@') && email.includes('.');
}

/** At least 8 characters, one capital A to Z and one digit. */
export function isValidPassword(password: string): boolean {
  return password.length >= 8 && /[A-Z]/.test(password) && /[0-9]/.test(password);
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

/** A local calendar date as YYYY-MM-DD. */
export function formatLocalDate(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

function yearsBefore(now: Date, years: number): Date {
  const date = new Date(now.getTime());
  date.setFullYear(date.getFullYear() - years);
  return date;
}

/** The date field's starting value: today's date 18 years ago. */
export function defaultDateOfBirth(now: Date = new Date()): string {
  return formatLocalDate(yearsBefore(now, DEFAULT_AGE));
}

/** Local midnight of a YYYY-MM-DD text, or null when it names no real day. */
export function parseLocalDate(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

/** True when the day of birth lies at least 13 years before this moment. */
export function isOldEnough(dateOfBirth: string, now: Date = new Date()): boolean {
  const born = parseLocalDate(dateOfBirth);
  return born !== null && born.getTime() <= yearsBefore(now, MINIMUM_AGE).getTime();
}

/** What a keystroke leaves in the username field: lower case, only a-z, 0-9, "_" and ".". */
export function filterUsername(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9_.]/g, '');
}

/** The local rule a username breaks, or null when only the service can still refuse it. */
export function usernameRuleMessage(username: string): string | null {
  if (username.length < USERNAME_MIN) return 'Username must be at least 3 characters';
  if (username.length > USERNAME_MAX) return 'Username must be at most 30 characters';
  if (!/^[a-z0-9_.]+$/.test(username)) return 'Use letters, numbers, underscores, and periods only';
  return null;
}

/** The username as it is checked and sent. */
export function normalizeUsername(text: string): string {
  return text.trim().toLowerCase();
}

import { badInput, notFound } from './envelope.ts';

/**
 * How the fields people fill in are named in a sentence: the noun, and the plural for rules that hold
 * for every value ("Email addresses are at most 254 characters."). Other fields are named from their
 * key ("conversationId" → "conversation id").
 */
const FIELD_NAMES: Record<string, [singular: string, plural: string]> = {
  email: ['email address', 'Email addresses'],
  password: ['password', 'Passwords'],
  username: ['username', 'Usernames'],
  code: ['code', 'Codes'],
  displayName: ['display name', 'Display names'],
  bio: ['bio', 'Bios'],
  location_name: ['location', 'Locations'],
  spotify_account: ['Spotify account', 'Spotify accounts'],
  instagram_handle: ['Instagram handle', 'Instagram handles'],
  tiktok_handle: ['TikTok handle', 'TikTok handles'],
  name: ['name', 'Names'],
  description: ['description', 'Descriptions'],
  caption: ['caption', 'Captions'],
  text: ['text', 'Texts'],
  q: ['search', 'Searches'],
  reason: ['reason', 'Reasons'],
  is_private: ['private account setting', 'Private account settings'],
  allow_messages_from: ['message setting', 'Message settings'],
  allow_group_invites: ['group invite setting', 'Group invite settings'],
  profile_type: ['profile type', 'Profile types'],
  profileType: ['profile type', 'Profile types'],
  choseAvatar: ['profile picture choice', 'Profile picture choices'],
  listenMs: ['listening time', 'Listening times'],
  limit: ['page size', 'Page sizes'],
  cursor: ['page position', 'Page positions'],
};

export function fieldName(key: string): string {
  return FIELD_NAMES[key]?.[0] ?? key.replace(/_/g, ' ').replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase();
}

const article = (noun: string) => (/^[aeiou]/i.test(noun) ? 'an' : 'a');

/** A refused field: a sentence for people, and the field's key in the details for programs. */
export function fieldError(key: string, message: string) {
  return badInput(message, { field: key });
}

const missing = (key: string) => fieldError(key, `Enter ${article(fieldName(key))} ${fieldName(key)}.`);
const tooShort = (key: string, min: number) => {
  const plural = FIELD_NAMES[key]?.[1];
  return fieldError(key, plural ? `${plural} are at least ${min} characters.` : `The ${fieldName(key)} needs at least ${min} characters.`);
};
const tooLong = (key: string, max: number) => {
  const plural = FIELD_NAMES[key]?.[1];
  return fieldError(key, plural ? `${plural} are at most ${max} characters.` : `The ${fieldName(key)} can be at most ${max} characters.`);
};

interface StringRule {
  required?: boolean;
  /** Trim surrounding white space before checking (default true). */
  trim?: boolean;
  min?: number;
  max?: number;
  pattern?: RegExp;
  patternMessage?: string;
  /** Whether an empty text counts as given (default: empty counts as absent). */
  allowEmpty?: boolean;
}

const ID_PATTERN = /^[A-Za-z0-9_.:-]{1,120}$/;

/**
 * Reads and checks one request's query or JSON body. Every failure is a 400 whose message names the field.
 * Query values arrive as texts and are parsed; body values must already have the right JSON type.
 */
export class Input {
  private readonly data: Record<string, unknown>;
  private readonly fromQuery: boolean;

  private constructor(data: Record<string, unknown>, fromQuery: boolean) {
    this.data = data;
    this.fromQuery = fromQuery;
  }

  static query(q: unknown): Input {
    const data: Record<string, unknown> = {};
    if (q && typeof q === 'object') {
      for (const [k, v] of Object.entries(q as Record<string, unknown>)) {
        if (Array.isArray(v)) throw fieldError(k, `Give the ${fieldName(k)} only once.`);
        data[k] = v;
      }
    }
    return new Input(data, true);
  }

  static body(b: unknown): Input {
    if (b === undefined || b === null || b === '') return new Input({}, false);
    if (typeof b !== 'object' || Array.isArray(b)) throw badInput('The request body must be a JSON object.');
    return new Input(b as Record<string, unknown>, false);
  }

  has(name: string): boolean {
    const v = this.data[name];
    return v !== undefined && v !== null;
  }

  raw(name: string): unknown {
    return this.data[name];
  }

  string(name: string, rule: StringRule & { required: true }): string;
  string(name: string, rule?: StringRule): string | undefined;
  string(name: string, rule: StringRule = {}): string | undefined {
    const v = this.data[name];
    if (v === undefined || v === null) {
      if (rule.required) throw missing(name);
      return undefined;
    }
    if (typeof v !== 'string') throw fieldError(name, `The ${fieldName(name)} must be text.`);
    const s = rule.trim === false ? v : v.trim();
    if (s === '' && !rule.allowEmpty) {
      if (rule.required) throw missing(name);
      return undefined;
    }
    if (rule.min !== undefined && [...s].length < rule.min) throw tooShort(name, rule.min);
    if (rule.max !== undefined && [...s].length > rule.max) throw tooLong(name, rule.max);
    if (rule.pattern && !rule.pattern.test(s)) throw fieldError(name, rule.patternMessage ?? `Enter a valid ${fieldName(name)}.`);
    return s;
  }

  /** An identifier made by this service (letters, digits and a few separators). */
  id(name: string, required: true): string;
  id(name: string, required?: boolean): string | undefined;
  id(name: string, required = false): string | undefined {
    return this.string(name, { required, pattern: ID_PATTERN, patternMessage: `The ${fieldName(name)} is not valid.` });
  }

  int(name: string, rule: { min: number; max: number; default: number }): number;
  int(name: string, rule: { min: number; max: number; default?: undefined; required?: boolean }): number | undefined;
  int(name: string, rule: { min: number; max: number; default?: number; required?: boolean }): number | undefined {
    const v = this.data[name];
    if (v === undefined || v === null || v === '') {
      if (rule.required) throw missing(name);
      return rule.default;
    }
    const n = typeof v === 'number' ? v : this.fromQuery && typeof v === 'string' && /^-?\d+$/.test(v) ? Number(v) : NaN;
    if (!Number.isInteger(n) || n < rule.min || n > rule.max) {
      throw fieldError(name, `The ${fieldName(name)} must be a whole number from ${rule.min} to ${rule.max}.`);
    }
    return n;
  }

  number(name: string, rule: { min: number; max: number; required?: boolean }): number | undefined {
    const v = this.data[name];
    if (v === undefined || v === null || v === '') {
      if (rule.required) throw missing(name);
      return undefined;
    }
    const n = typeof v === 'number' ? v : this.fromQuery && typeof v === 'string' ? Number(v) : NaN;
    if (!Number.isFinite(n) || n < rule.min || n > rule.max) throw fieldError(name, `The ${fieldName(name)} must be a number from ${rule.min} to ${rule.max}.`);
    return n;
  }

  bool(name: string, fallback: boolean): boolean;
  bool(name: string): boolean | undefined;
  bool(name: string, fallback?: boolean): boolean | undefined {
    const v = this.data[name];
    if (v === undefined || v === null) return fallback;
    if (typeof v === 'boolean') return v;
    if (this.fromQuery && (v === 'true' || v === 'false')) return v === 'true';
    throw fieldError(name, `The ${fieldName(name)} must be true or false.`);
  }

  oneOf<T extends string>(name: string, values: readonly T[], fallback: T): T;
  oneOf<T extends string>(name: string, values: readonly T[], fallback?: T): T | undefined;
  oneOf<T extends string>(name: string, values: readonly T[], fallback?: T): T | undefined {
    const v = this.data[name];
    if (v === undefined || v === null || v === '') return fallback;
    if (typeof v !== 'string' || !(values as readonly string[]).includes(v)) {
      throw fieldError(name, `The ${fieldName(name)} must be one of: ${values.join(', ')}.`);
    }
    return v as T;
  }

  idList(name: string, rule: { min: number; max: number }): string[] {
    const v = this.data[name];
    if (!Array.isArray(v)) throw fieldError(name, `The ${fieldName(name)} must be a list of ids.`);
    if (v.length < rule.min || v.length > rule.max) throw fieldError(name, `The ${fieldName(name)} must hold from ${rule.min} to ${rule.max} ids.`);
    const out: string[] = [];
    for (const item of v) {
      if (typeof item !== 'string' || !ID_PATTERN.test(item)) throw fieldError(name, `The ${fieldName(name)} must be a list of ids.`);
      if (!out.includes(item)) out.push(item);
    }
    return out;
  }

  object(name: string): Record<string, unknown> | undefined {
    const v = this.data[name];
    if (v === undefined || v === null) return undefined;
    if (typeof v !== 'object' || Array.isArray(v)) throw fieldError(name, `The ${fieldName(name)} must be an object.`);
    return v as Record<string, unknown>;
  }
}

/** Checks a path parameter that must be a service-made id; anything else cannot exist. */
export function pathId(value: unknown, what: string): string {
  if (typeof value !== 'string' || !ID_PATTERN.test(value)) throw notFound(`${what} not found`);
  return value;
}

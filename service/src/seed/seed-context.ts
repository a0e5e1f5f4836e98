/** What every part of the demo world's seeding shares: the database, the seeded random source and the clock. */
import type { ServiceOptions } from '../config.ts';
import type { Db } from '../db/database.ts';

export const WORLD_SEED = 20261215;
export const DAY = 24 * 3600 * 1000;

export interface Scale {
  creators: number;
  listeners: number;
  catalogArtists: number;
  posts: number;
  playlists: number;
}

const SCALES: Record<'full' | 'small', Scale> = {
  full: { creators: 25, listeners: 15, catalogArtists: 12, posts: 130, playlists: 30 },
  small: { creators: 5, listeners: 4, catalogArtists: 3, posts: 20, playlists: 6 },
};

/** A small seeded generator: the same seed gives the same world every time. */
export class Random {
  private s: number;
  constructor(seed: number) {
    this.s = seed >>> 0;
  }
  next(): number {
    this.s = (this.s + 0x6d2b79f5) | 0;
    let t = Math.imul(this.s ^ (this.s >>> 15), 1 | this.s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  int(min: number, max: number): number {
    return min + Math.floor(this.next() * (max - min + 1));
  }
  chance(p: number): boolean {
    return this.next() < p;
  }
  pick<T>(list: readonly T[]): T {
    return list[Math.floor(this.next() * list.length)] as T;
  }
  sample<T>(list: readonly T[], n: number): T[] {
    const copy = [...list];
    const out: T[] = [];
    while (copy.length && out.length < n) out.push(copy.splice(Math.floor(this.next() * copy.length), 1)[0] as T);
    return out;
  }
  id(prefix: string): string {
    let s = '';
    const alphabet = 'abcdefghijkmnopqrstuvwxyz23456789';
    for (let i = 0; i < 12; i++) s += alphabet[Math.floor(this.next() * alphabet.length)];
    return `${prefix}_${s}`;
  }
  digits(n: number): string {
    let s = String(this.int(1, 9));
    while (s.length < n) s += String(this.int(0, 9));
    return s;
  }
}

export interface SeedUser {
  id: string;
  username: string;
  type: string;
  isPrivate: boolean;
}

export interface SeedContext {
  db: Db;
  options: ServiceOptions;
  scale: Scale;
  rnd: Random;
  now: number;
  /** A unique time within the last `maxMs` (and at least `minMs` ago). */
  ago(maxMs: number, minMs?: number): string;
  /** A unique time after `iso`, within `maxMs` of it and before now. */
  after(iso: string, maxMs: number): string;
}

export function newSeedContext(db: Db, options: ServiceOptions): SeedContext {
  const rnd = new Random(WORLD_SEED);
  const now = Date.now();
  const used = new Set<string>();
  const ago = (maxMs: number, minMs = 60_000): string => {
    let t = now - Math.floor(minMs + rnd.next() * Math.max(0, maxMs - minMs));
    while (used.has(String(t))) t -= 1;
    used.add(String(t));
    return new Date(t).toISOString();
  };
  const after = (iso: string, maxMs: number): string => {
    const base = Date.parse(iso);
    let t = Math.min(now - 1000, base + 1000 + Math.floor(rnd.next() * maxMs));
    while (used.has(String(t))) t += 1;
    used.add(String(t));
    return new Date(t).toISOString();
  };
  return { db, options, scale: SCALES[options.world], rnd, now, ago, after };
}

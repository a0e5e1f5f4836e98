import { spawn, type ChildProcess } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

/**
 * Audio and video of the demo world, made with ffmpeg from a numeric seed and cached on disk.
 * The cache is keyed by what the file is made of (kind, seed, length, generator version), so any
 * database seeded with the same world reuses it. Files are made on first request, or ahead of time
 * by a background queue at low priority.
 */
export type MediaSpec =
  | { type: 'audio'; seed: number; durationMs: number }
  | { type: 'video'; seed: number; seconds: number };

/** Bump a kind's version when its generator changes, so cached files of the old look are not reused. */
const AUDIO_VERSION = 'a1';
const VIDEO_VERSION = 'v2';
const SCALES = [
  [0, 3, 5, 7, 10, 12, 15, 17], // minor pentatonic
  [0, 2, 4, 7, 9, 12, 14, 16], // major pentatonic
  [0, 2, 3, 5, 7, 9, 10, 12], // dorian
  [0, 2, 3, 5, 7, 8, 10, 12], // natural minor
  [0, 2, 4, 5, 7, 9, 11, 12], // major
];

function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function pick<T>(r: () => number, list: readonly T[]): T {
  return list[Math.floor(r() * list.length)] as T;
}

/** ffmpeg arguments that synthesise a short distinct tune: melody over a bass line and a kick. */
export function audioArgs(seed: number, durationMs: number, out: string): string[] {
  const r = rng(seed);
  const seconds = Math.max(1, durationMs / 1000);
  const root = 110 * Math.pow(2, Math.floor(r() * 12) / 12) * (r() < 0.5 ? 1 : 2);
  const bpm = 78 + Math.floor(r() * 72);
  const stepsPerSecond = (bpm / 60) * 2;
  const scale = pick(r, SCALES);
  const pattern = Array.from({ length: 8 }, () => pick(r, scale));
  let noteExpr = String(pattern[7]);
  for (let i = 6; i >= 0; i--) noteExpr = `if(eq(ld(0),${i}),${pattern[i]},${noteExpr})`;
  const bassStep = pick(r, [0, 5, 7, -2]);
  const overtone = (0.04 + r() * 0.12).toFixed(3);
  const decay = (2 + r() * 5).toFixed(2);
  const kickEvery = pick(r, [1, 1, 2]);
  const expr = [
    `st(0,mod(floor(t*${stepsPerSecond.toFixed(4)}),8))`,
    `st(1,${root.toFixed(3)}*pow(2,(${noteExpr})/12))`,
    `st(2,if(lt(mod(t*${(stepsPerSecond / 16).toFixed(5)},1),0.5),0,${bassStep}))`,
    `0.2*sin(2*PI*ld(1)*t)*exp(-mod(t*${stepsPerSecond.toFixed(4)},1)*${decay})` +
      `+${overtone}*sin(4*PI*ld(1)*t)*exp(-mod(t*${stepsPerSecond.toFixed(4)},1)*${decay})` +
      `+0.22*sin(2*PI*${(root / 2).toFixed(3)}*pow(2,ld(2)/12)*t)` +
      `+0.45*sin(2*PI*52*t)*exp(-mod(t*${(bpm / 60 / kickEvery).toFixed(4)},1)*16)`,
  ].join(';');
  const fadeOut = Math.max(0, seconds - 2).toFixed(2);
  return [
    '-hide_banner', '-loglevel', 'error', '-nostdin', '-y',
    '-f', 'lavfi', '-i', `aevalsrc=exprs='${expr}':s=22050:d=${seconds.toFixed(2)}`,
    '-af', `afade=t=in:d=0.5,afade=t=out:st=${fadeOut}:d=2,volume=0.8`,
    '-ac', '1', '-c:a', 'libmp3lame', '-b:a', '64k', '-f', 'mp3', out,
  ];
}

/** ffmpeg arguments for a short looping portrait clip. */
export function videoArgs(seed: number, seconds: number, out: string): string[] {
  const r = rng(seed);
  const hex = () => `0x${Math.floor(r() * 0xffffff).toString(16).padStart(6, '0')}`;
  const style = Math.floor(r() * 3);
  const bright = () => `0x${[0, 0, 0].map(() => (96 + Math.floor(r() * 160)).toString(16).padStart(2, '0')).join('')}`;
  const source =
    style === 0
      ? `gradients=s=360x640:c0=${bright()}:c1=${hex()}:c2=${bright()}:x0=0:y0=0:x1=360:y1=640:nb_colors=3:speed=${(0.01 + r() * 0.05).toFixed(3)}:r=24:d=${seconds}:seed=${seed % 100000}`
      : style === 1
        ? `mandelbrot=s=360x640:r=24:start_scale=${(2 + r() * 2).toFixed(2)}:end_scale=${(0.2 + r() * 0.3).toFixed(2)}:end_pts=${200 + Math.floor(r() * 400)}:inner=convergence:outer=normalized_iteration_count,hue=h=${Math.floor(r() * 360)}`
        : `cellauto=s=180x320:rule=${pick(r, [18, 30, 45, 60, 90, 110, 150])}:r=12:seed=${seed % 100000},scale=360:640:flags=neighbor,format=rgb24,colorchannelmixer=rr=${r().toFixed(2)}:gg=${r().toFixed(2)}:bb=${r().toFixed(2)}`;
  return [
    '-hide_banner', '-loglevel', 'error', '-nostdin', '-y',
    '-f', 'lavfi', '-i', source, '-t', String(seconds),
    '-vf', 'format=yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-crf', '30', '-movflags', '+faststart', '-an', '-f', 'mp4', out,
  ];
}

export class MediaUnavailableError extends Error {}

interface Waiter {
  resolve: () => void;
  urgent: boolean;
}

export class MediaStore {
  readonly cacheDir: string;
  private readonly log: (m: string) => void;
  private readonly inflight = new Map<string, Promise<string>>();
  private readonly running = new Set<ChildProcess>();
  private readonly waiting: Waiter[] = [];
  private active = 0;
  private readonly maxActive = 2;
  private closed = false;
  private backgroundQueue: MediaSpec[] = [];
  private backgroundRunning = false;

  constructor(cacheDir: string, log: (m: string) => void) {
    this.cacheDir = cacheDir;
    this.log = log;
    fs.mkdirSync(this.cacheDir, { recursive: true });
  }

  fileFor(spec: MediaSpec): string {
    return spec.type === 'audio'
      ? path.join(this.cacheDir, `audio-${AUDIO_VERSION}-${spec.seed}-${spec.durationMs}.mp3`)
      : path.join(this.cacheDir, `video-${VIDEO_VERSION}-${spec.seed}-${spec.seconds}.mp4`);
  }

  /** The cached file of a spec, made first when missing. Concurrent callers share one ffmpeg run. */
  ensure(spec: MediaSpec, urgent = true): Promise<string> {
    const file = this.fileFor(spec);
    if (fs.existsSync(file)) return Promise.resolve(file);
    const pending = this.inflight.get(file);
    if (pending) return pending;
    const job = this.generate(spec, file, urgent).finally(() => this.inflight.delete(file));
    this.inflight.set(file, job);
    return job;
  }

  /** Queues specs to be made one at a time in the background. */
  pregenerate(specs: MediaSpec[]): void {
    this.backgroundQueue.push(...specs.filter((s) => !fs.existsSync(this.fileFor(s))));
    if (!this.backgroundRunning) void this.runBackground();
  }

  private async runBackground(): Promise<void> {
    this.backgroundRunning = true;
    let made = 0;
    while (!this.closed && this.backgroundQueue.length) {
      const spec = this.backgroundQueue.shift()!;
      try {
        const existed = fs.existsSync(this.fileFor(spec));
        await this.ensure(spec, false);
        if (!existed) made++;
      } catch (err) {
        this.log(`media: background generation stopped: ${(err as Error).message}`);
        this.backgroundQueue = [];
      }
    }
    if (made) this.log(`media: ${made} files generated in the background`);
    this.backgroundRunning = false;
  }

  private acquire(urgent: boolean): Promise<void> {
    if (this.active < this.maxActive && (urgent || this.active === 0)) {
      this.active++;
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      const waiter = { resolve: () => { this.active++; resolve(); }, urgent };
      if (urgent) {
        const firstBackground = this.waiting.findIndex((w) => !w.urgent);
        if (firstBackground < 0) this.waiting.push(waiter);
        else this.waiting.splice(firstBackground, 0, waiter);
      } else this.waiting.push(waiter);
    });
  }

  private release(): void {
    this.active--;
    const next = this.waiting[0];
    if (next && (next.urgent || this.active === 0)) {
      this.waiting.shift();
      next.resolve();
    }
  }

  private async generate(spec: MediaSpec, file: string, urgent: boolean): Promise<string> {
    if (this.closed) throw new MediaUnavailableError('The media store is closed');
    await this.acquire(urgent);
    try {
      if (fs.existsSync(file)) return file;
      const tmp = `${file}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`;
      const args = spec.type === 'audio' ? audioArgs(spec.seed, spec.durationMs, tmp) : videoArgs(spec.seed, spec.seconds, tmp);
      const cmd = urgent ? 'ffmpeg' : 'nice';
      const fullArgs = urgent ? args : ['-n', '15', 'ffmpeg', ...args];
      await new Promise<void>((resolve, reject) => {
        const child = spawn(cmd, fullArgs, { stdio: ['ignore', 'ignore', 'pipe'] });
        this.running.add(child);
        let stderr = '';
        child.stderr?.on('data', (d: Buffer) => { if (stderr.length < 4000) stderr += d.toString(); });
        child.on('error', (err) => reject(new MediaUnavailableError(`ffmpeg could not start: ${err.message}`)));
        child.on('close', (code) => {
          this.running.delete(child);
          if (code === 0) resolve();
          else reject(new MediaUnavailableError(`ffmpeg failed (${code}): ${stderr.trim().slice(0, 300)}`));
        });
      }).catch((err) => {
        fs.rmSync(tmp, { force: true });
        throw err;
      });
      fs.renameSync(tmp, file);
      return file;
    } finally {
      this.release();
    }
  }

  close(): void {
    this.closed = true;
    this.backgroundQueue = [];
    for (const child of this.running) child.kill('SIGKILL');
  }
}

/** The clip behind a post's video entry. */
export function postVideoSpec(entry: { seed: string; seconds?: number }): MediaSpec {
  let n = 0;
  for (const ch of entry.seed) n = (Math.imul(n, 31) + ch.charCodeAt(0)) >>> 0;
  return { type: 'video', seed: n, seconds: entry.seconds ?? 8 };
}

/** The looping moment clip of a velto track, derived from its audio seed. */
export function momentSpec(audioSeed: number, seconds: number): MediaSpec {
  return { type: 'video', seed: (audioSeed ^ 0x5a5a5a) >>> 0, seconds };
}

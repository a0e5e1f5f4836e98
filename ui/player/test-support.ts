// Fakes for driving the player in tests: jsdom's media elements do not play.
import { ListenTracker, type PlayReport } from './listen-tracker.ts';
import { PlayerEngine, type EngineAudio, type RepeatMode } from './player-engine.ts';
import type { PlayableItem } from './playable.ts';
import { Prefetcher } from './prefetcher.ts';

/** An audio element that plays when told to, and whose clock the test moves. */
export class FakeAudio extends EventTarget implements EngineAudio {
  preload: HTMLAudioElement['preload'] = '';
  volume = 1;
  muted = false;
  paused = true;
  duration = Number.NaN;
  /** When set, play() is refused as an autoplay policy would refuse it. */
  refusePlay = false;
  /** When set, play() starts but no data arrives yet (no "playing" event). */
  holdData = false;
  playCalls = 0;
  loadCalls = 0;
  private source = '';
  private position = 0;

  get src(): string {
    return this.source;
  }

  set src(value: string) {
    // Like the element's load algorithm: a new source stops it silently (no pause event).
    this.source = value;
    this.paused = true;
    this.position = 0;
    this.duration = Number.NaN;
  }

  get currentTime(): number {
    return this.position;
  }

  set currentTime(value: number) {
    this.position = value;
    this.emit('timeupdate');
  }

  play(): Promise<void> {
    this.playCalls += 1;
    if (this.refusePlay) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    if (this.paused) {
      this.paused = false;
      this.emit('play');
      if (!this.holdData) this.emit('playing');
    }
    return Promise.resolve();
  }

  pause(): void {
    if (this.paused) return;
    this.paused = true;
    this.emit('pause');
  }

  load(): void {
    this.loadCalls += 1;
  }

  removeAttribute(name: string): void {
    if (name === 'src') this.src = '';
  }

  // Test controls ---------------------------------------------------------------------------

  emit(type: string): void {
    this.dispatchEvent(new Event(type));
  }

  /** The element learned the medium's length. */
  loadMetadata(duration: number): void {
    this.duration = duration;
    this.emit('loadedmetadata');
  }

  /** Playback moved on by itself. */
  playTo(seconds: number): void {
    this.position = seconds;
    this.emit('timeupdate');
  }

  /** The medium played to its end. */
  end(): void {
    if (!this.paused) {
      this.paused = true;
      this.emit('pause');
    }
    this.emit('ended');
  }
}

export function item(id: string, fields: Partial<PlayableItem> = {}): PlayableItem {
  return {
    id,
    name: `Song ${id}`,
    artistName: `Artist ${id}`,
    artworkUrl: null,
    previewUrl: `https://stream.test/${id}.mp3`,
    momentUrl: null,
    durationMs: 180_000,
    hasLyrics: false,
    ownerId: 'owner-1',
    source: 'velto',
    sourceId: null,
    ...fields,
  };
}

export interface EngineHarness {
  engine: PlayerEngine;
  audio: FakeAudio;
  reports: Array<{ trackId: string; body: PlayReport }>;
  prefetched: string[];
  /** Makes the next report fail. */
  failNextReport: () => void;
  setViewer: (id: string | null) => void;
  setPreload: (on: boolean) => void;
}

export function makeEngine(options: { volume?: number; shuffle?: boolean; repeat?: RepeatMode; random?: () => number } = {}): EngineHarness {
  const audio = new FakeAudio();
  const reports: EngineHarness['reports'] = [];
  const prefetched: string[] = [];
  let failNext = false;
  let viewer: string | null = 'listener-1';
  let preload = true;
  const tracker = new ListenTracker({
    viewerId: () => viewer,
    report: (trackId, body) => {
      reports.push({ trackId, body });
      if (failNext) {
        failNext = false;
        return Promise.reject(new Error('offline'));
      }
      return Promise.resolve();
    },
  });
  const prefetcher = new Prefetcher({ fetch: () => Promise.reject(new Error('no network')), createAudio: () => new Audio() });
  prefetcher.prefetch = (url) => {
    if (url) prefetched.push(url);
  };
  const engine = new PlayerEngine({
    audio,
    tracker,
    prefetcher,
    initial: { volume: options.volume ?? 0.85, shuffle: options.shuffle ?? false, repeat: options.repeat ?? 'off' },
    preloadEnabled: () => preload,
    random: options.random,
  });
  engine.attach();
  return {
    engine,
    audio,
    reports,
    prefetched,
    failNextReport: () => {
      failNext = true;
    },
    setViewer: (id) => {
      viewer = id;
    },
    setPreload: (on) => {
      preload = on;
    },
  };
}

/** The ids of a list of items, for compact expectations. */
export function ids(items: ReadonlyArray<PlayableItem | null>): Array<string | null> {
  return items.map((entry) => entry?.id ?? null);
}

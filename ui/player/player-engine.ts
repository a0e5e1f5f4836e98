import { createStore, type StoreApi } from 'zustand/vanilla';
import type { RepeatMode } from '../core/stores/ui-prefs.ts';
import type { ListenTracker } from './listen-tracker.ts';
import { toPlayableItem, type PlayableItem } from './playable.ts';
import type { Prefetcher } from './prefetcher.ts';

export type { RepeatMode };

/** Going back within this many seconds returns to the previous item; later it restarts. */
export const RESTART_THRESHOLD_S = 3;
/** Volume that unmuting gives when nothing audible was ever set. */
export const UNMUTE_FALLBACK_VOLUME = 0.85;

/** The part of the audio element the engine uses (a fake in tests). */
export type EngineAudio = Pick<
  HTMLAudioElement,
  'src' | 'paused' | 'currentTime' | 'duration' | 'volume' | 'preload' | 'play' | 'pause' | 'load' | 'removeAttribute' | 'addEventListener' | 'removeEventListener'
>;

/** Player state that changes at the pace of user actions. */
export interface PlayerState {
  currentTrack: PlayableItem | null;
  queue: PlayableItem[];
  isPlaying: boolean;
  /** Asked to play but no sound yet: the start of an item, or a stall for data while playing. */
  isBuffering: boolean;
  volume: number;
  isShuffleEnabled: boolean;
  repeatMode: RepeatMode;
  sessionSource: string | null;
}

/** Playback position: it ticks, so it lives apart and redraws only what shows it. */
export interface PlayerClock {
  currentTime: number;
  duration: number;
  progress: number;
}

export interface PlayOptions {
  source?: string | null;
}

export interface PlayQueueOptions extends PlayOptions {
  startIndex?: number;
}

export interface PlayerOperations {
  playTrack(item: PlayableItem, options?: PlayOptions): void;
  playQueue(items: PlayableItem[], options?: PlayQueueOptions): void;
  preloadTrack(itemOrUrl: PlayableItem | string | null | undefined): void;
  /** Hands an audio URL straight to the prefetcher, whatever the "Preload Tracks" setting says (a pointer approaching a row). */
  warm(url: string | null | undefined): void;
  togglePlay(): void;
  skipNext(): void;
  skipPrevious(): void;
  seek(fraction: number): void;
  /**
   * Sets the volume. A preview (the positions of a slider drag) is heard but not remembered as the
   * level to come back to after a mute; the level where the drag ends is.
   */
  setVolume(level: number, options?: { preview?: boolean }): void;
  toggleMute(): void;
  toggleShuffle(): void;
  cycleRepeat(): void;
  jumpToQueuedTrack(index: number): void;
  stop(): void;
}

export interface PlayerEngineDeps {
  audio: EngineAudio;
  tracker: ListenTracker;
  prefetcher: Prefetcher;
  initial: { volume: number; shuffle: boolean; repeat: RepeatMode };
  /** Read at every `preloadTrack` call. */
  preloadEnabled: () => boolean;
  random?: () => number;
}

const NEXT_REPEAT: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' };

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

function hasAudio(item: PlayableItem | null | undefined): item is PlayableItem & { previewUrl: string } {
  return !!item && typeof item.previewUrl === 'string' && item.previewUrl !== '';
}

/** Fisher–Yates over a copy. */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const out = items.slice();
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    const a = out[i] as T;
    out[i] = out[j] as T;
    out[j] = a;
  }
  return out;
}

/**
 * The one music player of the app: one audio element, the current item, the upcoming queue, the
 * history and the session list, shuffle, repeat and volume. It lives for the whole run; screens
 * reach it through `usePlayer`.
 */
export class PlayerEngine implements PlayerOperations {
  readonly state: StoreApi<PlayerState>;
  readonly clock: StoreApi<PlayerClock>;

  /** Items that played before the current one, most recent last. */
  private history: PlayableItem[] = [];
  /** Every playable item of the session in the order given (repeat "all" plays it again). */
  private sessionList: PlayableItem[] = [];
  private lastAudibleVolume: number;
  /** A seek asked for before the element knew the medium's length: applied once it does. */
  private pendingSeek: number | null = null;
  /** Bumped at every load: a refused start of an earlier load must not touch the current one. */
  private loadSeq = 0;
  /** Audio URLs to warm once the loaded item plays (or cannot start). */
  private pendingWarmUps: string[] = [];
  private attached = false;
  private readonly audio: EngineAudio;
  private readonly random: () => number;

  constructor(private readonly deps: PlayerEngineDeps) {
    this.audio = deps.audio;
    this.random = deps.random ?? Math.random;
    const volume = clamp01(Number.isFinite(deps.initial.volume) ? deps.initial.volume : UNMUTE_FALLBACK_VOLUME);
    this.lastAudibleVolume = volume;
    this.audio.preload = 'metadata';
    this.audio.volume = volume;
    this.state = createStore<PlayerState>(() => ({
      currentTrack: null,
      queue: [],
      isPlaying: false,
      isBuffering: false,
      volume,
      isShuffleEnabled: deps.initial.shuffle,
      repeatMode: deps.initial.repeat,
      sessionSource: null,
    }));
    this.clock = createStore<PlayerClock>(() => ({ currentTime: 0, duration: 0, progress: 0 }));
  }

  // -------------------------------------------------------------------------------------------
  // Element events

  private readonly onPlay = () => {
    this.state.setState({ isPlaying: true });
    this.deps.tracker.playing();
  };

  private readonly onPause = () => {
    this.state.setState({ isPlaying: false, isBuffering: false });
    this.deps.tracker.stopped();
  };

  private readonly onPlaying = () => {
    this.state.setState({ isBuffering: false });
    this.flushWarmUps();
  };

  private readonly onWaiting = () => {
    if (!this.audio.paused) this.state.setState({ isBuffering: true });
  };

  private readonly onError = () => {
    this.state.setState({ isBuffering: false });
  };

  private readonly onTime = () => {
    this.syncClock();
  };

  private readonly onMetadata = () => {
    this.applyPendingSeek();
    this.syncClock();
  };

  private readonly onEnded = () => {
    this.advance();
  };

  private readonly events: Array<[string, () => void]> = [
    ['play', this.onPlay],
    ['pause', this.onPause],
    ['playing', this.onPlaying],
    ['waiting', this.onWaiting],
    ['error', this.onError],
    ['timeupdate', this.onTime],
    ['loadedmetadata', this.onMetadata],
    ['durationchange', this.onMetadata],
    ['ended', this.onEnded],
  ];

  /** Starts listening to the element (once the UI mounts). */
  attach(): void {
    if (this.attached) return;
    this.attached = true;
    for (const [name, handler] of this.events) this.audio.addEventListener(name, handler);
  }

  /** Tears down when the UI unmounts: pauses, stops listening and stops the tracker. */
  detach(): void {
    if (!this.attached) return;
    this.attached = false;
    try {
      this.audio.pause();
    } catch {
      // Already stopped.
    }
    for (const [name, handler] of this.events) this.audio.removeEventListener(name, handler);
    this.deps.tracker.stopped();
    this.state.setState({ isPlaying: false, isBuffering: false });
  }

  private syncClock(): void {
    const elementDuration = this.audio.duration;
    const duration = Number.isFinite(elementDuration) ? elementDuration : this.clock.getState().duration;
    // A seek that waits for the element shows where it will land, not the 0 of the starting element.
    const position = this.pendingSeek !== null ? this.pendingSeek * duration : Number.isFinite(this.audio.currentTime) ? this.audio.currentTime : 0;
    this.clock.setState({ currentTime: position, duration, progress: duration > 0 ? position / duration : 0 });
  }

  private applyPendingSeek(): void {
    const fraction = this.pendingSeek;
    const duration = this.audio.duration;
    if (fraction === null || !Number.isFinite(duration) || duration <= 0) return;
    this.pendingSeek = null;
    this.audio.currentTime = fraction * duration;
  }

  // -------------------------------------------------------------------------------------------
  // Loading

  private load(item: PlayableItem): void {
    this.loadSeq += 1;
    this.pendingSeek = null;
    const duration = typeof item.durationMs === 'number' && Number.isFinite(item.durationMs) && item.durationMs > 0 ? item.durationMs / 1000 : 0;
    this.state.setState({ currentTrack: item });
    this.clock.setState({ currentTime: 0, duration, progress: 0 });
    this.deps.tracker.load(item, this.state.getState().sessionSource);
    if (!hasAudio(item)) {
      this.pendingWarmUps = [];
      this.state.setState({ isPlaying: false, isBuffering: false });
      this.deps.tracker.stopped();
      this.unloadElement();
      return;
    }
    // Warm the item itself and the head of the queue once this item is under way, so that the
    // warm-ups do not compete with its own start (they ask for the same bytes).
    const next = this.state.getState().queue[0];
    this.pendingWarmUps = hasAudio(next) ? [item.previewUrl, next.previewUrl] : [item.previewUrl];
    this.audio.src = item.previewUrl;
    this.start();
  }

  private flushWarmUps(): void {
    const urls = this.pendingWarmUps;
    this.pendingWarmUps = [];
    for (const url of urls) this.deps.prefetcher.prefetch(url);
  }

  private unloadElement(): void {
    try {
      this.audio.pause();
      this.audio.removeAttribute('src');
      this.audio.load();
    } catch {
      // An element without a source has nothing to unload.
    }
  }

  /** Asks the element to play; a refusal leaves the item current and not playing. */
  private start(): void {
    const seq = this.loadSeq;
    const refused = () => {
      if (seq !== this.loadSeq) return;
      this.state.setState({ isPlaying: false, isBuffering: false });
      this.deps.tracker.stopped();
      this.flushWarmUps();
    };
    // Waiting for sound until the element says it plays; an element that already plays needs nothing.
    if (this.audio.paused) this.state.setState({ isBuffering: true });
    try {
      const started = this.audio.play();
      if (started && typeof started.catch === 'function') started.catch(refused);
    } catch {
      refused();
    }
  }

  private restartCurrent(): void {
    this.pendingSeek = null;
    this.audio.currentTime = 0;
    this.syncClock();
  }

  // -------------------------------------------------------------------------------------------
  // Sessions

  playTrack(given: PlayableItem, options: PlayOptions = {}): void {
    const item = toPlayableItem(given);
    if (!item) return;
    if (options.source) this.state.setState({ sessionSource: options.source });
    this.history = [];
    this.sessionList = hasAudio(item) ? [item] : [];
    this.state.setState({ queue: [] });
    this.load(item);
  }

  playQueue(items: PlayableItem[], options: PlayQueueOptions = {}): void {
    const playable = (Array.isArray(items) ? items : []).map(toPlayableItem).filter(hasAudio);
    if (playable.length === 0) return;
    const requested = Number.isFinite(options.startIndex) ? Math.trunc(options.startIndex as number) : 0;
    const startIndex = Math.min(playable.length - 1, Math.max(0, requested));
    const start = playable[startIndex] as PlayableItem;
    const queue = this.state.getState().isShuffleEnabled
      ? shuffled(
          playable.filter((item) => item.id !== start.id),
          this.random,
        )
      : playable.slice(startIndex + 1);
    if (options.source) this.state.setState({ sessionSource: options.source });
    this.history = [];
    this.sessionList = playable;
    this.state.setState({ queue });
    this.load(start);
  }

  private restartSession(): void {
    if (this.sessionList.length === 0) {
      this.halt();
      return;
    }
    const order = this.state.getState().isShuffleEnabled ? shuffled(this.sessionList, this.random) : this.sessionList.slice();
    const [first, ...rest] = order as [PlayableItem, ...PlayableItem[]];
    this.history = [];
    this.state.setState({ queue: rest });
    this.load(first);
  }

  /** Nothing left to play: the last item stays current, not playing. */
  private halt(): void {
    this.state.setState({ isPlaying: false, isBuffering: false });
    this.deps.tracker.stopped();
    // "Next" on the last item must silence it too, not only show it as stopped.
    if (!this.audio.paused) {
      try {
        this.audio.pause();
      } catch {
        // Already stopped.
      }
    }
  }

  /** At the end of an item and on "next". */
  private advance(): void {
    const { currentTrack, queue, repeatMode } = this.state.getState();
    if (repeatMode === 'one' && hasAudio(currentTrack)) {
      this.restartCurrent();
      this.start();
      return;
    }
    if (queue.length > 0) {
      const [next, ...rest] = queue as [PlayableItem, ...PlayableItem[]];
      if (currentTrack) this.history.push(currentTrack);
      this.state.setState({ queue: rest });
      this.load(next);
      return;
    }
    if (repeatMode === 'all' && currentTrack) {
      this.restartSession();
      return;
    }
    this.halt();
  }

  skipNext(): void {
    this.advance();
  }

  skipPrevious(): void {
    const { currentTrack, queue } = this.state.getState();
    if (!currentTrack) return;
    const position = Number.isFinite(this.audio.currentTime) ? this.audio.currentTime : 0;
    if (position > RESTART_THRESHOLD_S) {
      this.restartCurrent();
      return;
    }
    const previous = this.history.pop();
    if (!previous) {
      this.restartCurrent();
      return;
    }
    this.state.setState({ queue: [currentTrack, ...queue] });
    this.load(previous);
  }

  jumpToQueuedTrack(index: number): void {
    const { currentTrack, queue } = this.state.getState();
    if (!Number.isInteger(index) || index < 0 || index >= queue.length) return;
    const chosen = queue[index] as PlayableItem;
    if (currentTrack) this.history.push(currentTrack);
    this.state.setState({ queue: queue.slice(index + 1) });
    this.load(chosen);
  }

  stop(): void {
    this.loadSeq += 1;
    this.pendingWarmUps = [];
    this.pendingSeek = null;
    this.unloadElement();
    this.history = [];
    this.sessionList = [];
    this.deps.tracker.load(null, null);
    this.state.setState({ currentTrack: null, queue: [], isPlaying: false, isBuffering: false, sessionSource: null });
    this.clock.setState({ currentTime: 0, duration: 0, progress: 0 });
  }

  // -------------------------------------------------------------------------------------------
  // Controls

  togglePlay(): void {
    const { currentTrack } = this.state.getState();
    if (!hasAudio(currentTrack)) return;
    if (this.audio.paused) this.start();
    else this.audio.pause();
  }

  /** Resumes the current item (media keys); does nothing while it plays. */
  resume(): void {
    if (hasAudio(this.state.getState().currentTrack) && this.audio.paused) this.start();
  }

  /** Pauses the current item (media keys); does nothing while it is paused. */
  pause(): void {
    if (!this.audio.paused) this.audio.pause();
  }

  /**
   * Before the element knows the medium's length (an item still starting) the seek waits and lands
   * once it does; a later seek or a new item replaces it. Without an item with audio it does nothing.
   */
  seek(fraction: number): void {
    if (!Number.isFinite(fraction) || !hasAudio(this.state.getState().currentTrack)) return;
    const duration = this.audio.duration;
    if (!Number.isFinite(duration)) {
      this.pendingSeek = clamp01(fraction);
      this.syncClock();
      return;
    }
    this.pendingSeek = null;
    this.audio.currentTime = clamp01(fraction) * duration;
    this.syncClock();
  }

  /** Moves the position by `seconds` (keyboard and media keys). */
  seekBy(seconds: number): void {
    this.seekTo(this.audio.currentTime + seconds);
  }

  /** Moves to a position in seconds, kept inside the medium (media session). */
  seekTo(seconds: number): void {
    const duration = this.audio.duration;
    if (!Number.isFinite(duration) || duration <= 0 || !Number.isFinite(seconds)) return;
    this.pendingSeek = null;
    this.audio.currentTime = Math.min(duration, Math.max(0, seconds));
    this.syncClock();
  }

  setVolume(level: number, options?: { preview?: boolean }): void {
    if (typeof level !== 'number' || Number.isNaN(level)) return;
    const volume = clamp01(level);
    if (volume > 0 && !options?.preview) this.lastAudibleVolume = volume;
    this.audio.volume = volume;
    this.state.setState({ volume });
  }

  toggleMute(): void {
    const { volume } = this.state.getState();
    if (volume > 0) {
      this.lastAudibleVolume = volume;
      this.audio.volume = 0;
      this.state.setState({ volume: 0 });
    } else {
      this.setVolume(this.lastAudibleVolume > 0 ? this.lastAudibleVolume : UNMUTE_FALLBACK_VOLUME);
    }
  }

  toggleShuffle(): void {
    this.state.setState((s) => ({ isShuffleEnabled: !s.isShuffleEnabled }));
  }

  cycleRepeat(): void {
    this.state.setState((s) => ({ repeatMode: NEXT_REPEAT[s.repeatMode] }));
  }

  preloadTrack(itemOrUrl: PlayableItem | string | null | undefined): void {
    if (!this.deps.preloadEnabled()) return;
    const url = typeof itemOrUrl === 'string' ? itemOrUrl : itemOrUrl?.previewUrl;
    this.deps.prefetcher.prefetch(url);
  }

  warm(url: string | null | undefined): void {
    this.deps.prefetcher.prefetch(url);
  }

  /** For tests and diagnostics: the internal lists. */
  snapshot() {
    return { history: this.history.slice(), sessionList: this.sessionList.slice() };
  }
}

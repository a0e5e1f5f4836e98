import type { PlayableItem } from './playable.ts';

/** Playing time after which a velto track counts as played. */
export const LISTEN_THRESHOLD_MS = 30_000;
export const LISTEN_TICK_MS = 250;
export const DEFAULT_PLAY_SOURCE = 'web_player';

export interface PlayReport {
  listenMs: number;
  source: string;
  completed: false;
  appVersion: 'web';
}

export interface ListenTrackerDeps {
  /** Sends the play report; a rejection lets the next play event try again. */
  report: (trackId: string, body: PlayReport) => Promise<unknown>;
  /** The signed-in user's id, read at every load: one's own uploads are never reported. */
  viewerId: () => string | null;
}

/**
 * Counts wall-clock playing time of the loaded item and reports one qualified play per load of a
 * velto track that the listener did not upload. Seeking does not change the count; replaying
 * without loading again does not reset it.
 */
export class ListenTracker {
  private trackedId: string | null = null;
  private listenedMs = 0;
  private recorded = false;
  private source: string | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  /** Bumped at every load, so a late report failure of an earlier load changes nothing. */
  private loadSeq = 0;

  constructor(private readonly deps: ListenTrackerDeps) {}

  /** A new item was loaded (or none, when the session ended). */
  load(item: PlayableItem | null, sessionSource: string | null): void {
    this.stopTimer();
    this.loadSeq += 1;
    this.trackedId = null;
    this.listenedMs = 0;
    this.recorded = false;
    this.source = sessionSource;
    if (!item || item.source !== 'velto' || !item.id) return;
    const viewer = this.deps.viewerId();
    if (viewer && item.ownerId && viewer === item.ownerId) return;
    this.trackedId = item.id;
  }

  /** The element started playing. */
  playing(): void {
    if (this.trackedId === null || this.recorded || this.timer !== null) return;
    this.timer = setInterval(() => this.tick(), LISTEN_TICK_MS);
  }

  /** The element paused, ended or could not start. */
  stopped(): void {
    this.stopTimer();
  }

  dispose(): void {
    this.stopTimer();
  }

  /** For tests and diagnostics. */
  snapshot() {
    return { trackedId: this.trackedId, listenedMs: this.listenedMs, recorded: this.recorded, ticking: this.timer !== null };
  }

  private tick(): void {
    this.listenedMs += LISTEN_TICK_MS;
    if (this.listenedMs < LISTEN_THRESHOLD_MS || this.trackedId === null) return;
    this.recorded = true;
    this.stopTimer();
    const seq = this.loadSeq;
    const body: PlayReport = {
      listenMs: Math.max(LISTEN_THRESHOLD_MS, this.listenedMs),
      source: this.source || DEFAULT_PLAY_SOURCE,
      completed: false,
      appVersion: 'web',
    };
    let sent: Promise<unknown>;
    try {
      sent = this.deps.report(this.trackedId, body);
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.catch(() => {
      if (seq === this.loadSeq) this.recorded = false;
    });
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }
}

/** The first 96 KiB of an audio URL: enough for the element to start without waiting. */
export const PREFETCH_BYTES = 96 * 1024;
export const PREFETCH_RANGE = `bytes=0-${PREFETCH_BYTES - 1}`;
export const MAX_WARM_ELEMENTS = 6;
export const MAX_FETCHED_URLS = 12;

export interface PrefetcherDeps {
  /** The API client's transport (the host's HTTP bridge inside the desktop host). */
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  /** Makes a detached audio element for warming. */
  createAudio: () => HTMLAudioElement;
  now?: () => number;
}

interface WarmElement {
  element: HTMLAudioElement;
  usedAt: number;
}

/**
 * Warms the audio of items that are about to play, in two independent ways: a ranged GET of the
 * first 96 KiB, and a muted audio element that preloads the URL. Both keep a bounded number of
 * URLs and let the least recently used go first. Every failure is ignored.
 */
export class Prefetcher {
  /** Insertion order is use order: the first entry is the least recently used. */
  private readonly warm = new Map<string, WarmElement>();
  /** Insertion order is fetch order: the first entry was fetched longest ago. */
  private readonly fetched = new Map<string, number>();
  private readonly inFlight = new Map<string, Promise<void>>();
  private readonly now: () => number;

  constructor(private readonly deps: PrefetcherDeps) {
    this.now = deps.now ?? Date.now;
  }

  prefetch(url: string | null | undefined): void {
    if (!url) return;
    this.rangedFetch(url);
    this.warmElement(url);
  }

  /** URLs with a warm element, least recently used first. */
  warmUrls(): string[] {
    return [...this.warm.keys()];
  }

  /** URLs remembered as fetched, oldest first. */
  fetchedUrls(): string[] {
    return [...this.fetched.keys()];
  }

  isInFlight(url: string): boolean {
    return this.inFlight.has(url);
  }

  /** Releases every warm element's buffer. */
  dispose(): void {
    for (const { element } of this.warm.values()) release(element);
    this.warm.clear();
  }

  private rangedFetch(url: string): void {
    if (this.fetched.has(url) || this.inFlight.has(url)) return;
    const run = (async () => {
      try {
        const response = await this.deps.fetch(url, {
          method: 'GET',
          headers: { Range: PREFETCH_RANGE },
          mode: 'cors',
          credentials: 'omit',
          cache: 'force-cache',
        });
        if (!response.ok) return;
        await drain(response);
        this.fetched.set(url, this.now());
        while (this.fetched.size > MAX_FETCHED_URLS) {
          const oldest = this.fetched.keys().next().value;
          if (oldest === undefined) break;
          this.fetched.delete(oldest);
        }
      } catch {
        // A warm-up that fails costs nothing but the warm-up.
      } finally {
        this.inFlight.delete(url);
      }
    })();
    this.inFlight.set(url, run);
  }

  private warmElement(url: string): void {
    const existing = this.warm.get(url);
    if (existing) {
      existing.usedAt = this.now();
      this.warm.delete(url);
      this.warm.set(url, existing);
      return;
    }
    while (this.warm.size >= MAX_WARM_ELEMENTS) {
      const oldest = this.warm.entries().next().value;
      if (!oldest) break;
      this.warm.delete(oldest[0]);
      release(oldest[1].element);
    }
    let element: HTMLAudioElement;
    try {
      element = this.deps.createAudio();
      element.muted = true;
      element.preload = 'auto';
      element.src = url;
    } catch {
      return;
    }
    try {
      element.load();
    } catch {
      // The element keeps its source; it may still load when asked to play.
    }
    this.warm.set(url, { element, usedAt: this.now() });
  }
}

function release(element: HTMLAudioElement): void {
  try {
    element.removeAttribute('src');
    element.load();
  } catch {
    // Nothing to release.
  }
}

/**
 * Reads and discards the answer. A server that ignores the range sends the whole file with 200:
 * stop after the bytes that were asked for rather than downloading the song.
 */
async function drain(response: Response): Promise<void> {
  const body = response.body;
  if (!body || typeof body.getReader !== 'function') {
    await response.arrayBuffer();
    return;
  }
  const reader = body.getReader();
  let received = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      received += value?.byteLength ?? 0;
      if (received >= PREFETCH_BYTES && response.status !== 206) {
        await reader.cancel().catch(() => {});
        return;
      }
    }
  } finally {
    reader.releaseLock?.();
  }
}

import { describe, expect, it, vi } from 'vitest';
import { MAX_FETCHED_URLS, MAX_WARM_ELEMENTS, PREFETCH_BYTES, Prefetcher } from './prefetcher.ts';

const url = (n: number) => `https://stream.test/${n}.mp3`;

function setup(answer: (url: string) => Promise<Response> = () => Promise.resolve(new Response(new Uint8Array(10), { status: 206 }))) {
  const fetch = vi.fn((u: string, _init: RequestInit) => answer(u));
  const elements: HTMLAudioElement[] = [];
  let clock = 1000;
  const prefetcher = new Prefetcher({
    fetch,
    createAudio: () => {
      const element = document.createElement('audio');
      vi.spyOn(element, 'load').mockImplementation(() => {});
      elements.push(element);
      return element;
    },
    now: () => (clock += 1),
  });
  return { prefetcher, fetch, elements };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Prefetcher', () => {
  it('asks for the first 96 KiB, across origins, without credentials, from any cached copy', async () => {
    const { prefetcher, fetch } = setup();
    prefetcher.prefetch(url(1));
    await settle();
    expect(fetch).toHaveBeenCalledWith(url(1), expect.objectContaining({ headers: { Range: 'bytes=0-98303' }, mode: 'cors', credentials: 'omit', cache: 'force-cache' }));
    expect(prefetcher.fetchedUrls()).toEqual([url(1)]);
  });

  it('sends nothing for a URL whose fetch is in flight or done, and ignores an empty URL', async () => {
    let release: () => void = () => {};
    const { prefetcher, fetch } = setup(() => new Promise((resolve) => (release = () => resolve(new Response('x', { status: 206 })))));
    prefetcher.prefetch(url(1));
    prefetcher.prefetch(url(1));
    prefetcher.prefetch('');
    prefetcher.prefetch(null);
    expect(prefetcher.isInFlight(url(1))).toBe(true);
    release();
    await settle();
    prefetcher.prefetch(url(1));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(prefetcher.isInFlight(url(1))).toBe(false);
  });

  it.each([
    ['a failed status', () => Promise.resolve(new Response('no', { status: 404 }))],
    ['a transport failure', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('forgets nothing and throws nothing on %s, and may try again later', async (_label, answer) => {
    const { prefetcher, fetch } = setup(answer);
    prefetcher.prefetch(url(1));
    await settle();
    expect(prefetcher.fetchedUrls()).toEqual([]);
    prefetcher.prefetch(url(1));
    await settle();
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('remembers at most 12 fetched URLs, forgetting the one fetched longest ago', async () => {
    const { prefetcher } = setup();
    for (let n = 1; n <= MAX_FETCHED_URLS + 1; n += 1) {
      prefetcher.prefetch(url(n));
      await settle();
    }
    expect(prefetcher.fetchedUrls()).toHaveLength(MAX_FETCHED_URLS);
    expect(prefetcher.fetchedUrls()[0]).toBe(url(2));
  });

  it('keeps at most 6 warm elements; a seventh evicts the least recently used and releases its buffer', async () => {
    const { prefetcher, elements } = setup();
    for (let n = 1; n <= MAX_WARM_ELEMENTS; n += 1) prefetcher.prefetch(url(n));
    prefetcher.prefetch(url(1));
    prefetcher.prefetch(url(7));
    await settle();
    expect(prefetcher.warmUrls()).toEqual([url(3), url(4), url(5), url(6), url(1), url(7)]);
    const evicted = elements[1] as HTMLAudioElement;
    expect(evicted.hasAttribute('src')).toBe(false);
    expect(elements).toHaveLength(7);
    const fresh = elements[6] as HTMLAudioElement;
    expect({ muted: fresh.muted, preload: fresh.preload, src: fresh.src }).toEqual({ muted: true, preload: 'auto', src: url(7) });
  });

  it('stops reading a server that ignores the range after 96 KiB', async () => {
    let pulled = 0;
    const chunk = new Uint8Array(32 * 1024);
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled += chunk.byteLength;
        controller.enqueue(chunk);
      },
    });
    const { prefetcher } = setup(() => Promise.resolve(new Response(endless, { status: 200 })));
    prefetcher.prefetch(url(1));
    await vi.waitFor(() => expect(prefetcher.fetchedUrls()).toEqual([url(1)]));
    expect(pulled).toBeLessThanOrEqual(PREFETCH_BYTES + 2 * chunk.byteLength);
  });
});

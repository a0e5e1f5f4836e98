import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/api-error.ts';
import { dateFormat, localeFormat } from './date-format.ts';
import { debounce } from './debounce.ts';
import { createGeneration } from './generation.ts';
import { createLatest } from './latest.ts';
import { createOneLoadPerKey } from './one-load.ts';
import { createOptimistic } from './optimistic.ts';
import { errorText, isFresh, keepIfSame, sameData } from './store-data.ts';

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

afterEach(() => vi.useRealTimers());

describe('store data helpers', () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  it.each([
    ['identical object', cyclic, cyclic, true],
    ['equal JSON', { a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }, true],
    ['different values', { a: 1 }, { a: 2 }, false],
    ['unserialisable values', cyclic, { self: {} }, false],
    ['undefined against null', undefined, null, false],
  ])('sameData: %s', (_name, a, b, expected) => {
    expect(sameData(a, b)).toBe(expected);
  });

  it('keepIfSame keeps the old object for equal data', () => {
    const old = [{ id: 'a' }];
    expect(keepIfSame(old, [{ id: 'a' }])).toBe(old);
    const next = [{ id: 'b' }];
    expect(keepIfSame(old, next)).toBe(next);
  });

  it.each([
    [null, false],
    [1000 - 180_000 + 1, true],
    [1000 - 180_000, false],
  ])('isFresh(%s) within 3 minutes at t=1000 is %s', (loadedAt, expected) => {
    expect(isFresh(loadedAt, 180_000, 1000)).toBe(expected);
  });

  it('errorText shows the service words only for ApiError', () => {
    expect(errorText(new ApiError('Nope', 400), 'Couldnt load feed')).toBe('Nope');
    expect(errorText(new TypeError('Failed to fetch'), 'Couldnt load feed')).toBe('Couldnt load feed');
  });
});

describe('generation', () => {
  it('invalidates tokens taken before a bump', () => {
    const generation = createGeneration();
    const before = generation.current();
    generation.bump();
    expect(generation.isCurrent(before)).toBe(false);
    expect(generation.isCurrent(generation.current())).toBe(true);
  });
});

describe('latest answer wins', () => {
  it('only the newest ticket per key is latest', () => {
    const latest = createLatest<string>();
    const first = latest.begin('q');
    const other = latest.begin('other');
    const second = latest.begin('q');
    expect(latest.isLatest('q', first)).toBe(false);
    expect(latest.isLatest('q', second)).toBe(true);
    expect(latest.isLatest('other', other)).toBe(true);
    latest.clear();
    expect(latest.isLatest('q', second)).toBe(false);
  });
});

describe('one load per key', () => {
  it('joins a running load for the same key and starts a new one after it settles', async () => {
    const loads = createOneLoadPerKey<string>();
    const gate = deferred();
    const load = vi.fn(() => gate.promise.then(() => 'done'));
    const a = loads.run('k', load);
    const b = loads.run('k', load);
    expect(b).toBe(a);
    expect(loads.isRunning('k')).toBe(true);
    gate.resolve();
    await a;
    expect(loads.isRunning('k')).toBe(false);
    await loads.run('k', load);
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('forgets a failed load', async () => {
    const loads = createOneLoadPerKey<string>();
    await expect(loads.run('k', () => Promise.reject(new Error('x')))).rejects.toThrow('x');
    expect(loads.isRunning('k')).toBe(false);
  });
});

describe('optimistic change', () => {
  function setup() {
    let shown = false;
    const apply = (value: boolean) => {
      shown = value;
    };
    return { optimistic: createOptimistic<string, boolean>(), apply, shown: () => shown };
  }

  it('shows the change at once and keeps it when the service accepts', async () => {
    const { optimistic, apply, shown } = setup();
    const call = deferred();
    const done = optimistic.change('p1', { from: false, to: true, apply, send: () => call.promise });
    expect(shown()).toBe(true);
    call.resolve();
    await expect(done).resolves.toBe(true);
    expect(shown()).toBe(true);
  });

  it.each([
    // like, unlike quickly; outcome of each call -> value shown at the end
    ['both fail: back to the confirmed value', [false, false], false],
    ['first ok, second fails: back to what the service confirmed last', [true, false], true],
    ['first fails, second ok: the newer change stands', [false, true], false],
    ['both ok', [true, true], false],
  ])('%s', async (_name, outcomes, expected) => {
    const { optimistic, apply, shown } = setup();
    const calls = [deferred(), deferred()];
    const like = optimistic.change('p1', { from: false, to: true, apply, send: () => calls[0]!.promise });
    const unlike = optimistic.change('p1', { from: true, to: false, apply, send: () => calls[1]!.promise });
    outcomes.forEach((ok, i) => (ok ? calls[i]!.resolve() : calls[i]!.reject(new Error('down'))));
    await Promise.all([like, unlike]);
    expect(shown()).toBe(expected);
    expect(optimistic.isPending('p1')).toBe(false);
  });

  it('a cleared overlay neither confirms nor rolls back late answers', async () => {
    const { optimistic, apply, shown } = setup();
    const call = deferred();
    const done = optimistic.change('p1', { from: false, to: true, apply, send: () => call.promise });
    optimistic.clear();
    apply(false);
    call.reject(new Error('down'));
    await expect(done).resolves.toBe(false);
    expect(shown()).toBe(false);
  });
});

describe('debounce', () => {
  it('runs once with the last arguments after the quiet time', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const search = debounce(fn, 240);
    search('a');
    vi.advanceTimersByTime(200);
    search('ab');
    vi.advanceTimersByTime(239);
    expect(fn).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fn).toHaveBeenCalledExactlyOnceWith('ab');
  });

  it('cancel drops and flush runs a pending call', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const search = debounce(fn, 100);
    search('x');
    search.cancel();
    vi.advanceTimersByTime(200);
    expect(fn).not.toHaveBeenCalled();
    search('y');
    search.flush();
    expect(fn).toHaveBeenCalledExactlyOnceWith('y');
    expect(search.pending()).toBe(false);
  });
});

describe('date formats', () => {
  it('builds one formatter per locale and options, and formats as a fresh one would', () => {
    const at = Date.UTC(2026, 5, 15, 12, 0);
    const options: Intl.DateTimeFormatOptions = { year: 'numeric', month: 'short', day: 'numeric', timeZone: 'UTC' };
    const first = dateFormat(options, 'en-US');
    expect(dateFormat({ ...options }, 'en-US')).toBe(first);
    expect(dateFormat(options, 'de-DE')).not.toBe(first);
    expect(first.format(at)).toBe('Jun 15, 2026');
    expect(dateFormat(options, 'de-DE').format(at)).toBe(new Intl.DateTimeFormat('de-DE', options).format(at));
    const inUserLocale = localeFormat({ hour: 'numeric', minute: '2-digit', timeZone: 'UTC' });
    expect(inUserLocale(at)).toBe(new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', timeZone: 'UTC' }).format(at));
  });
});

import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDebouncedSearch, type SearchOptions } from './use-debounced-search.ts';

interface Pending {
  query: string;
  resolve: (value: string[]) => void;
  reject: (error: unknown) => void;
}

function setup(options?: SearchOptions) {
  const calls: Pending[] = [];
  const run = vi.fn(
    (query: string) =>
      new Promise<string[]>((resolve, reject) => {
        calls.push({ query, resolve, reject });
      }),
  );
  const hook = renderHook(() => useDebouncedSearch<null, string[]>(run, 250, 'Search failed', options));
  const type = (text: string) => act(() => hook.result.current.update(text, null));
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  const settle = async (index: number, outcome: { ok: string[] } | { fail: unknown }) => {
    const call = calls[index];
    if (!call) throw new Error(`no request #${index}`);
    await act(async () => {
      if ('ok' in outcome) call.resolve(outcome.ok);
      else call.reject(outcome.fail);
    });
  };
  return { calls, run, hook, type, wait, settle };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useDebouncedSearch', () => {
  it.each(['', 'a', '  a  ', ' '])('a query of %j asks nothing and shows nothing', (text) => {
    const { run, hook, type, wait } = setup();
    type(text);
    wait(1000);
    expect(run).not.toHaveBeenCalled();
    expect(hook.result.current).toMatchObject({ results: null, searching: false, error: null });
  });

  it('asks once, with the trimmed query, after a burst of changes', () => {
    const { calls, hook, type, wait } = setup();
    for (const text of ['ab', 'abc', 'abcd ']) {
      type(text);
      wait(100);
    }
    expect(hook.result.current.searching).toBe(true);
    wait(250);
    expect(calls.map((c) => c.query)).toEqual(['abcd']);
  });

  it('drops an older answer that arrives after a newer change', async () => {
    const { hook, type, wait, settle } = setup();
    type('ab');
    wait(250);
    type('abc');
    wait(250);
    await settle(1, { ok: ['new'] });
    await settle(0, { ok: ['old'] });
    expect(hook.result.current).toMatchObject({ results: ['new'], searching: false });
  });

  it.each([
    ['an error with a message', new Error('Rate limited'), 'Rate limited'],
    ['a value without a message', { code: 1 }, 'Search failed'],
  ])('a failure with %s shows its text', async (_name, failure, text) => {
    const { hook, type, wait, settle } = setup();
    type('ab');
    wait(250);
    await settle(0, { fail: failure });
    expect(hook.result.current).toMatchObject({ results: null, searching: false, error: text });
  });

  it('a shorter query clears results and disowns the answer on its way', async () => {
    const { hook, type, wait, settle } = setup();
    type('ab');
    wait(250);
    type('a');
    await settle(0, { ok: ['late'] });
    expect(hook.result.current).toMatchObject({ results: null, searching: false });
  });

  it('with searching from the request, the former results stay while the user types', async () => {
    const { hook, type, wait, settle } = setup({ searchingFrom: 'request' });
    type('ab');
    expect(hook.result.current.searching).toBe(false);
    wait(250);
    expect(hook.result.current.searching).toBe(true);
    await settle(0, { ok: ['first'] });
    type('abc');
    expect(hook.result.current).toMatchObject({ results: ['first'], searching: false });
  });

  it('runs with the normalised query and measures its length', () => {
    const { calls, run, type, wait } = setup({ normalize: (t) => t.trim().toLowerCase().replace(/^@/, '') });
    type('@A');
    wait(250);
    expect(run).not.toHaveBeenCalled();
    type(' @Mia ');
    wait(250);
    expect(calls.map((c) => c.query)).toEqual(['mia']);
  });

  it('leaving cancels the wait', () => {
    const { run, hook, type, wait } = setup();
    type('abc');
    hook.unmount();
    wait(1000);
    expect(run).not.toHaveBeenCalled();
  });
});

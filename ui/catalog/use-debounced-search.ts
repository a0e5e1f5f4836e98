import { useEffect, useState } from 'react';
import { errorMessageOf } from '../core/errors/reports.ts';
import { debounce } from '../core/lib/debounce.ts';
import { createLatest } from '../core/lib/latest.ts';

export const MIN_SEARCH_CHARS = 2;
const KEY = 'search';

export interface SearchState<T> {
  results: T | null;
  searching: boolean;
  error: string | null;
}

/**
 * A search that runs `waitMs` after the last change and needs 2 characters: a shorter text clears
 * the results at once; only the answer to the newest change is applied; leaving cancels the timer
 * and disowns a pending answer. Failures show their message, else `fallback`.
 */
export function useDebouncedSearch<A, T>(run: (text: string, extra: A) => Promise<T>, waitMs: number, fallback: string) {
  const [state, setState] = useState<SearchState<T>>({ results: null, searching: false, error: null });
  const [searcher] = useState(() => {
    const latest = createLatest<string>();
    const ask = debounce(async (text: string, extra: A, ticket: number) => {
      try {
        const results = await run(text, extra);
        if (latest.isLatest(KEY, ticket)) setState({ results, searching: false, error: null });
      } catch (error) {
        if (latest.isLatest(KEY, ticket)) setState({ results: null, searching: false, error: errorMessageOf(error) ?? fallback });
      }
    }, waitMs);
    return {
      update(text: string, extra: A) {
        const ticket = latest.begin(KEY);
        const trimmed = text.trim();
        if (trimmed.length < MIN_SEARCH_CHARS) {
          ask.cancel();
          setState({ results: null, searching: false, error: null });
          return;
        }
        setState((s) => ({ ...s, searching: true, error: null }));
        ask(trimmed, extra, ticket);
      },
      stop() {
        ask.cancel();
        latest.clear();
      },
    };
  });
  useEffect(() => () => searcher.stop(), [searcher]);
  return { ...state, update: searcher.update };
}

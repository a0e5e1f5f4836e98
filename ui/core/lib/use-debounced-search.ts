import { useEffect, useState } from 'react';
import { errorMessageOf } from '../errors/reports.ts';
import { debounce } from './debounce.ts';
import { createLatest } from './latest.ts';

export const MIN_SEARCH_CHARS = 2;
const KEY = 'search';

export interface SearchState<T> {
  results: T | null;
  searching: boolean;
  error: string | null;
}

export interface SearchOptions {
  /** The query the search runs with; trimmed text by default. */
  normalize?: (text: string) => string;
  /**
   * When "Searching…" starts: at the change itself (default), or only when the wait is over and the
   * request leaves, keeping the former results on screen while the user types.
   */
  searchingFrom?: 'change' | 'request';
}

const trim = (text: string) => text.trim();

/**
 * A search that runs `waitMs` after the last change and needs 2 characters: a shorter query clears
 * the results at once; only the answer to the newest change is applied; leaving cancels the timer
 * and disowns a pending answer. Failures show their message, else `fallback`.
 */
export function useDebouncedSearch<A, T>(run: (query: string, extra: A) => Promise<T>, waitMs: number, fallback: string, options: SearchOptions = {}) {
  const [state, setState] = useState<SearchState<T>>({ results: null, searching: false, error: null });
  const [searcher] = useState(() => {
    const normalize = options.normalize ?? trim;
    const atRequest = options.searchingFrom === 'request';
    const latest = createLatest<string>();
    const ask = debounce(async (query: string, extra: A, ticket: number) => {
      if (atRequest) setState((s) => ({ ...s, searching: true, error: null }));
      try {
        const results = await run(query, extra);
        if (latest.isLatest(KEY, ticket)) setState({ results, searching: false, error: null });
      } catch (error) {
        if (latest.isLatest(KEY, ticket)) setState({ results: null, searching: false, error: errorMessageOf(error) ?? fallback });
      }
    }, waitMs);
    return {
      update(text: string, extra: A) {
        const ticket = latest.begin(KEY);
        const query = normalize(text);
        if (query.length < MIN_SEARCH_CHARS) {
          ask.cancel();
          setState({ results: null, searching: false, error: null });
          return;
        }
        if (!atRequest) setState((s) => ({ ...s, searching: true, error: null }));
        ask(query, extra, ticket);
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

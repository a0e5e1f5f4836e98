/**
 * The discover page's search: search mode, the text, suggestions after a pause in typing, and full
 * searches. It lives apart from the page so that fake timers can drive it without rendering.
 *
 * Only the latest suggestion request may change the state: every change of the text, a full search,
 * Cancel and leaving the page disown earlier ones. Only the latest full search stores its answer:
 * a later full search, Cancel and leaving disown it, but a change of text does not, so the results
 * for a suggestion's title still arrive while the box keeps the typed text.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import { debounce } from '../core/lib/debounce.ts';
import { errorText } from '../core/lib/store-data.ts';
import { SEARCH_FAILED, SUGGESTIONS_FAILED, type SearchAnswer, type Suggestion } from './discover-model.ts';

export const SUGGEST_DELAY_MS = 220;
export const MIN_QUERY_LENGTH = 2;

export interface SearchState {
  searchMode: boolean;
  text: string;
  suggestions: Suggestion[];
  suggestionsLoading: boolean;
  suggestionError: string | null;
  results: SearchAnswer | null;
  searchRunning: boolean;
  searchError: string | null;
  /** The trimmed text of the last full search, while its results belong to the box. */
  submittedQuery: string | null;
}

export interface SearchService {
  suggest: (q: string) => Promise<Suggestion[]>;
  search: (q: string) => Promise<SearchAnswer>;
}

export interface SearchMachine {
  store: StoreApi<SearchState>;
  /** The box got the focus. */
  focus: () => void;
  setText: (text: string) => void;
  /** A full search for `query` (Enter and Try again pass the box's text; a suggestion its title). */
  submit: (query: string) => void;
  /** Leaves search mode and forgets everything typed and found. */
  cancel: () => void;
  /** Empties the box and drops the results. */
  clear: () => void;
  /** The page is closing: nothing pending may change the state any more. */
  dispose: () => void;
}

export function initialSearchState(): SearchState {
  return {
    searchMode: false,
    text: '',
    suggestions: [],
    suggestionsLoading: false,
    suggestionError: null,
    results: null,
    searchRunning: false,
    searchError: null,
    submittedQuery: null,
  };
}

export function createSearchMachine(service: SearchService): SearchMachine {
  const store = createStore<SearchState>()(initialSearchState);
  let suggestTicket = 0;
  let searchTicket = 0;

  const requestSuggestions = debounce((q: string) => {
    const ticket = suggestTicket;
    service.suggest(q).then(
      (suggestions) => {
        if (ticket === suggestTicket) store.setState({ suggestions, suggestionsLoading: false });
      },
      (error: unknown) => {
        if (ticket === suggestTicket) store.setState({ suggestions: [], suggestionError: errorText(error, SUGGESTIONS_FAILED), suggestionsLoading: false });
      },
    );
  }, SUGGEST_DELAY_MS);

  function disownSuggestions(): void {
    requestSuggestions.cancel();
    suggestTicket += 1;
  }

  /** The suggestion rule: runs after every change of the text, the mode or the submitted query. */
  function suggestionRule(): void {
    const state = store.getState();
    if (!state.searchMode) return;
    const trimmed = state.text.trim();
    if (state.submittedQuery !== null && state.submittedQuery === trimmed) return;
    disownSuggestions();
    if (trimmed.length < MIN_QUERY_LENGTH) {
      store.setState({ results: null, searchError: null, submittedQuery: null, suggestions: [], suggestionsLoading: false, suggestionError: null });
      return;
    }
    store.setState({ results: null, searchError: null, submittedQuery: null, suggestionsLoading: true, suggestionError: null });
    requestSuggestions(trimmed);
  }

  function change(patch: Partial<SearchState>): void {
    const before = store.getState();
    store.setState(patch);
    const after = store.getState();
    if (after.text !== before.text || after.searchMode !== before.searchMode || after.submittedQuery !== before.submittedQuery) suggestionRule();
  }

  return {
    store,
    focus: () => change({ searchMode: true }),
    setText: (text) => change({ text }),
    submit(query) {
      const q = query.trim();
      if (!q) return;
      disownSuggestions();
      searchTicket += 1;
      const ticket = searchTicket;
      change({ suggestions: [], suggestionsLoading: false, searchRunning: true, searchError: null, submittedQuery: q, searchMode: true });
      service.search(q).then(
        (results) => {
          if (ticket === searchTicket) store.setState({ results, searchRunning: false });
        },
        (error: unknown) => {
          if (ticket === searchTicket) store.setState({ results: null, searchError: errorText(error, SEARCH_FAILED), searchRunning: false });
        },
      );
    },
    cancel() {
      disownSuggestions();
      searchTicket += 1;
      store.setState(initialSearchState());
    },
    clear: () => change({ text: '', results: null, submittedQuery: null }),
    dispose() {
      disownSuggestions();
      searchTicket += 1;
    },
  };
}

export type SearchContent =
  | { kind: 'searching' }
  | { kind: 'searchError'; error: string }
  | { kind: 'results'; answer: SearchAnswer }
  | { kind: 'noResults'; query: string }
  | { kind: 'prompt' }
  | { kind: 'keepTyping' }
  | { kind: 'findingSuggestions' }
  | { kind: 'suggestionError'; error: string }
  | { kind: 'noSuggestions' }
  | { kind: 'suggestions'; suggestions: Suggestion[] };

function hasAnyResult(answer: SearchAnswer): boolean {
  return Object.values(answer.results).some((group) => group.length > 0);
}

/** What search mode shows; the first condition that holds decides. */
export function searchContent(state: SearchState): SearchContent {
  if (state.searchRunning) return { kind: 'searching' };
  if (state.searchError) return { kind: 'searchError', error: state.searchError };
  if (state.results && hasAnyResult(state.results)) return { kind: 'results', answer: state.results };
  if (state.results) return { kind: 'noResults', query: state.results.query };
  const trimmed = state.text.trim();
  if (trimmed === '') return { kind: 'prompt' };
  if (trimmed.length === 1) return { kind: 'keepTyping' };
  if (state.suggestionsLoading) return { kind: 'findingSuggestions' };
  if (state.suggestionError) return { kind: 'suggestionError', error: state.suggestionError };
  if (state.suggestions.length === 0) return { kind: 'noSuggestions' };
  return { kind: 'suggestions', suggestions: state.suggestions };
}

import { readVeltoTrack } from './catalog-read.ts';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/api-error.ts';
import type { SearchAnswer, Suggestion } from './discover-model.ts';
import { createSearchMachine, initialSearchState, searchContent, type SearchState } from './search-machine.ts';

interface Pending<T> {
  q: string;
  resolve: (value: T) => void;
  reject: (error: unknown) => void;
}

function setup() {
  const suggests: Array<Pending<Suggestion[]>> = [];
  const searches: Array<Pending<SearchAnswer>> = [];
  const machine = createSearchMachine({
    suggest: (q) => new Promise((resolve, reject) => suggests.push({ q, resolve, reject })),
    search: (q) => new Promise((resolve, reject) => searches.push({ q, resolve, reject })),
  });
  const state = () => machine.store.getState();
  return { machine, suggests, searches, state };
}

const suggestion = (title: string): Suggestion => ({ type: 'velto_track', id: title, title, subtitle: null, image_url: null, payload: { source: null, source_id: null, username: null } });

const answer = (query: string, found = true): SearchAnswer => ({
  query,
  results: { profiles: [], artists: [], veltoTracks: found ? [readVeltoTrack({ id: `t-${query}`, name: query })!] : [], tracks: [], albums: [], playlists: [] },
});

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('suggestions', () => {
  it('sends nothing for one character', async () => {
    const { machine, suggests, state } = setup();
    machine.focus();
    machine.setText('a');
    await vi.advanceTimersByTimeAsync(1000);
    expect(suggests).toEqual([]);
    expect(searchContent(state()).kind).toBe('keepTyping');
  });

  it('sends one request with the trimmed text 220 ms after the last keystroke of a burst', async () => {
    const { machine, suggests, state } = setup();
    machine.focus();
    for (const text of ['ni', 'nig', 'nigh', ' night ']) {
      machine.setText(text);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(suggests).toEqual([]);
    expect(searchContent(state()).kind).toBe('findingSuggestions');
    await vi.advanceTimersByTimeAsync(120);
    expect(suggests.map((call) => call.q)).toEqual(['night']);
    suggests[0]!.resolve([suggestion('Night Drive')]);
    await flush();
    expect(searchContent(state())).toMatchObject({ kind: 'suggestions', suggestions: [{ title: 'Night Drive' }] });
  });

  it('drops a slow answer for an earlier text', async () => {
    const { machine, suggests, state } = setup();
    machine.focus();
    machine.setText('ab');
    await vi.advanceTimersByTimeAsync(220);
    machine.setText('abc');
    await vi.advanceTimersByTimeAsync(220);
    suggests[1]!.resolve([suggestion('later')]);
    suggests[0]!.resolve([suggestion('earlier')]);
    await flush();
    expect(state().suggestions.map((s) => s.title)).toEqual(['later']);
  });

  it('shows the service words on failure, else the fixed text', async () => {
    const { machine, suggests, state } = setup();
    machine.focus();
    machine.setText('ab');
    await vi.advanceTimersByTimeAsync(220);
    suggests[0]!.reject(new ApiError('q is too long', 400));
    await flush();
    expect(searchContent(state())).toEqual({ kind: 'suggestionError', error: 'q is too long' });
    machine.setText('abc');
    await vi.advanceTimersByTimeAsync(220);
    suggests[1]!.reject(new TypeError('offline'));
    await flush();
    expect(state().suggestionError).toBe('Couldnt load suggestions');
  });

  it('does nothing outside search mode', async () => {
    const { machine, suggests } = setup();
    machine.setText('abc');
    await vi.advanceTimersByTimeAsync(500);
    expect(suggests).toEqual([]);
  });
});

describe('full search', () => {
  it('Enter sends one search and keeps its results while the text matches', async () => {
    const { machine, suggests, searches, state } = setup();
    machine.focus();
    machine.setText('night');
    machine.submit(' night ');
    await vi.advanceTimersByTimeAsync(500);
    expect(suggests).toEqual([]);
    expect(searches.map((call) => call.q)).toEqual(['night']);
    expect(searchContent(state()).kind).toBe('searching');
    searches[0]!.resolve(answer('night'));
    await flush();
    expect(searchContent(state()).kind).toBe('results');
  });

  it('a blank Enter sends nothing', () => {
    const { machine, searches } = setup();
    machine.focus();
    machine.setText('   ');
    machine.submit('   ');
    expect(searches).toEqual([]);
  });

  it('editing drops the results, and typing the text back keeps them dropped', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('night');
    machine.submit('night');
    searches[0]!.resolve(answer('night'));
    await flush();
    machine.setText('nigh');
    expect(state().results).toBeNull();
    machine.setText('night');
    expect(state().results).toBeNull();
    expect(searchContent(state()).kind).toBe('findingSuggestions');
  });

  it('a badge searches its title while the box keeps the typed text, until the next keystroke', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('veri');
    machine.submit('Verified');
    expect(state().text).toBe('veri');
    expect(searches.map((call) => call.q)).toEqual(['Verified']);
    searches[0]!.resolve(answer('Verified'));
    await flush();
    expect(searchContent(state())).toMatchObject({ kind: 'results', answer: { query: 'Verified' } });
    machine.setText('verif');
    expect(searchContent(state()).kind).toBe('findingSuggestions');
  });

  it('an earlier search answering late never replaces a later one', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('one');
    machine.submit('one');
    machine.setText('two');
    machine.submit('two');
    searches[1]!.resolve(answer('two'));
    searches[0]!.resolve(answer('one'));
    await flush();
    expect(state().results?.query).toBe('two');
    expect(state().searchRunning).toBe(false);
  });

  it('a search answering after Cancel stores nothing, also once the box is focused again', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('one');
    machine.submit('one');
    machine.cancel();
    searches[0]!.reject(new Error('x'));
    await flush();
    machine.focus();
    expect(state()).toEqual({ ...initialSearchState(), searchMode: true });
    expect(searchContent(state()).kind).toBe('prompt');
  });

  it('a search failing shows the fixed text without service words', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('one');
    machine.submit('one');
    searches[0]!.reject(new TypeError('Failed to fetch'));
    await flush();
    expect(searchContent(state())).toEqual({ kind: 'searchError', error: 'Search failed' });
  });

  it('clear empties the box and drops the results', async () => {
    const { machine, searches, state } = setup();
    machine.focus();
    machine.setText('one');
    machine.submit('one');
    searches[0]!.resolve(answer('one'));
    await flush();
    machine.clear();
    expect(state()).toMatchObject({ text: '', results: null, submittedQuery: null, searchMode: true });
  });
});

describe('what search mode shows', () => {
  const base = (patch: Partial<SearchState>): SearchState => ({ ...initialSearchState(), searchMode: true, ...patch });
  it.each<[Partial<SearchState>, string]>([
    [{ searchRunning: true, searchError: 'e', text: 'ab' }, 'searching'],
    [{ searchError: 'e', results: answer('x') }, 'searchError'],
    [{ results: answer('x'), suggestionsLoading: true }, 'results'],
    [{ results: answer('x', false), text: '' }, 'noResults'],
    [{ text: '  ' }, 'prompt'],
    [{ text: 'a', suggestionsLoading: true }, 'keepTyping'],
    [{ text: 'ab', suggestionsLoading: true, suggestionError: 'e' }, 'findingSuggestions'],
    [{ text: 'ab', suggestionError: 'e' }, 'suggestionError'],
    [{ text: 'ab' }, 'noSuggestions'],
    [{ text: 'ab', suggestions: [suggestion('s')] }, 'suggestions'],
  ])('%j shows %s', (patch, kind) => {
    expect(searchContent(base(patch)).kind).toBe(kind);
  });
});

import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { createOneLoadPerKey } from '../core/lib/one-load.ts';
import { errorText } from '../core/lib/store-data.ts';

/** One load per record at a time: a second mount (or a second effect run) joins the running one. */
const loads = createOneLoadPerKey<string>();

export interface RecordLoad<T> {
  record: T | null;
  loading: boolean;
  error: string | null;
  /** Changes the record held for this id (marks flipped by the user). */
  update: (change: (record: T) => T) => void;
  /**
   * Loads again under `key` (not joining the opening load), keeping the record held meanwhile. Its
   * error shows above that record. Ends quietly when the id changed.
   */
  reload: (key: string, load: () => Promise<T>) => Promise<void>;
}

interface State<T> {
  id: string;
  record: T | null;
  loading: boolean;
  error: string | null;
}

function fresh<T>(id: string): State<T> {
  return { id, record: null, loading: id !== '', error: null };
}

/**
 * The record a page shows for its route id. A load runs on opening and on every change of a
 * non-empty id; a change starts from nothing (no record, mark or error of the previous id), and an
 * answer for an id no longer shown changes nothing. Nothing is cached: returning loads again.
 */
export function useRecordLoad<T>(kind: string, id: string, load: (id: string) => Promise<T>, failure: string): RecordLoad<T> {
  const [state, setState] = useState<State<T>>(() => fresh(id));
  if (state.id !== id) setState(fresh(id));
  // Bumped by every effect run and every cleanup: only the run still current applies its answer.
  const run = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;

  const settle = useCallback(
    (token: number, forId: string, promise: Promise<T>) =>
      promise.then(
        (record) => {
          if (run.current === token) setState((s) => (s.id === forId ? { id: forId, record, loading: false, error: null } : s));
        },
        (error: unknown) => {
          if (run.current === token) setState((s) => (s.id === forId ? { ...s, loading: false, error: errorText(error, failure) } : s));
        },
      ),
    [failure],
  );

  // A layout effect, so the request leaves in the commit that shows the page: a plain effect of a
  // navigation (a transition) waits until the browser has painted the loading text.
  useLayoutEffect(() => {
    run.current += 1;
    const token = run.current;
    if (id) void settle(token, id, loads.run(`${kind}:${id}`, () => loadRef.current(id)));
    return () => {
      run.current += 1;
    };
  }, [kind, id, settle]);

  const update = useCallback((change: (record: T) => T) => {
    setState((s) => (s.id === id && s.record !== null ? { ...s, record: change(s.record) } : s));
  }, [id]);

  const reload = useCallback(
    async (key: string, again: () => Promise<T>) => {
      if (!id) return;
      const token = run.current;
      setState((s) => (s.id === id ? { ...s, loading: true, error: null } : s));
      await settle(token, id, loads.run(`${key}:${id}`, again));
    },
    [id, settle],
  );

  return { record: state.record, loading: state.loading, error: state.error, update, reload };
}


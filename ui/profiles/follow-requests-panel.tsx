import { useEffect, useRef, useState } from 'react';
import { Icon } from '../core/kit/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { answerFollowRequest, loadFollowRequests, type FollowRequest } from './social-lists.ts';
import { UserRow } from './user-row.tsx';
import styles from './follow-requests-panel.module.css';

interface PanelState {
  requests: FollowRequest[];
  loading: boolean;
  error: string | null;
}

/**
 * The follow requests waiting for the signed-in user's private account, each accepted or rejected on
 * its own: a row's buttons are disabled while its call runs, other rows stay usable.
 */
export function FollowRequestsPanel() {
  const [state, setState] = useState<PanelState>({ requests: [], loading: true, error: null });
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  // Set before the call, so a second press in the same frame finds it.
  const runningNow = useRef(new Set<string>());

  useEffect(() => {
    let live = true;
    loadFollowRequests().then(
      (requests) => {
        if (live) setState({ requests, loading: false, error: null });
      },
      (error: unknown) => {
        if (live) setState({ requests: [], loading: false, error: errorText(error, 'Couldnt load requests') });
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const answer = async (key: string, accept: boolean) => {
    if (runningNow.current.has(key)) return;
    runningNow.current.add(key);
    setRunning(new Set(runningNow.current));
    try {
      await answerFollowRequest(key, accept);
      setState((current) => ({ ...current, requests: current.requests.filter((request) => request.key !== key) }));
    } catch (error) {
      setState((current) => ({ ...current, error: errorText(error, accept ? 'Couldnt accept' : 'Couldnt reject') }));
    } finally {
      runningNow.current.delete(key);
      setRunning(new Set(runningNow.current));
    }
  };

  return (
    <section className={styles.panel} aria-labelledby="follow-requests-heading">
      <h2 id="follow-requests-heading" className={styles.heading}>
        Follow requests
      </h2>
      <p className={styles.lead}>People who want to follow your private account.</p>
      {state.loading ? <p className={styles.note}>Loading…</p> : null}
      {!state.loading && state.error ? (
        <p className={styles.error} role="alert">
          {state.error}
        </p>
      ) : null}
      {!state.loading && !state.error && state.requests.length === 0 ? <p className={styles.note}>No pending requests.</p> : null}
      {state.requests.length > 0 ? (
        <ul className={styles.list}>
          {state.requests.map((request) => {
            const busy = running.has(request.key);
            return (
              <li key={request.key} className={styles.item}>
                <UserRow user={request.user} size={44} />
                <span className={styles.actions}>
                  <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void answer(request.key, true)}>
                    <Icon name="check" size={18} />
                    Accept
                  </button>
                  <button type="button" className="btn btn-ghost" disabled={busy} onClick={() => void answer(request.key, false)}>
                    <Icon name="x" size={18} />
                    Reject
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      ) : null}
    </section>
  );
}

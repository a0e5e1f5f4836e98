import { Icon } from '../core/kit/index.ts';
import { useFollowRequests } from './social-lists.ts';
import { UserRow } from './user-row.tsx';
import styles from './follow-requests-panel.module.css';

/**
 * The follow requests waiting for the signed-in user's private account, each accepted or rejected on
 * its own: a row's buttons are disabled while its call runs, other rows stay usable.
 */
export function FollowRequestsPanel() {
  const state = useFollowRequests();
  const { running, answer } = state;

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
      {!state.loading && !state.error && state.items.length === 0 ? <p className={styles.note}>No pending requests.</p> : null}
      {state.items.length > 0 ? (
        <ul className={styles.list}>
          {state.items.map((request) => {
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

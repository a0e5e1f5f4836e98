import { useNavigate, useParams, useSearchParams } from 'react-router';
import { Icon } from '../core/kit/index.ts';
import { PageMeta } from '../core/meta/index.ts';
import { paths } from '../core/meta/paths.ts';
import { useGoBack } from '../core/shell/use-go-back.ts';
import { listOfTab, useConnections, type ConnectionList } from './social-lists.ts';
import { UserRow } from './user-row.tsx';
import styles from './connections-page.module.css';

const TABS: ReadonlyArray<{ list: ConnectionList; label: string }> = [
  { list: 'followers', label: 'Followers' },
  { list: 'following', label: 'Following' },
];

/** /me/connections and /u/:username/connections: the followers or followings of a user. */
export function ConnectionsPage() {
  const params = useParams();
  const username = typeof params.username === 'string' ? params.username : null;
  const [search] = useSearchParams();
  const list = listOfTab(search.get('tab'));
  const navigate = useNavigate();
  const state = useConnections(username, list);

  const heading = list === 'following' ? 'Following' : 'Followers';
  const back = useGoBack(username === null ? paths.me : paths.user(username));

  return (
    <div className={`page ${styles.page}`}>
      <PageMeta title={`${heading} · Velto Music`} />
      <header className={styles.header}>
        <button type="button" className={`btn btn-soft ${styles.back}`} onClick={back}>
          <Icon name="chevron-left" size={18} />
          Back
        </button>
        <div className={styles.titles}>
          <h1 className={styles.heading}>{heading}</h1>
          <p className={styles.owner}>{username === null ? 'You' : `@${username}`}</p>
        </div>
      </header>
      <div className={styles.tabs} role="tablist" aria-label="Lists">
        {TABS.map((tab) => (
          <button
            key={tab.list}
            type="button"
            role="tab"
            aria-selected={tab.list === list}
            className={styles.tab}
            onClick={() => navigate({ search: `?tab=${tab.list}` }, { replace: true })}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div className={styles.body} role="tabpanel" aria-label={heading}>
        {state.loading ? (
          <p className={styles.note}>Loading…</p>
        ) : state.error ? (
          <p className={styles.error} role="alert">
            {state.error}
          </p>
        ) : state.items.length === 0 ? (
          <p className={styles.note}>Nobody here yet.</p>
        ) : (
          <ul className={styles.list}>
            {state.items.map((user, index) => (
              <li key={user.id || `${user.username}:${index}`}>
                <UserRow user={user} size={48} />
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

/**
 * The social graph's lists as the screens read them: the followers and followings of a user, and the
 * follow requests waiting for the signed-in user. Answers are read leniently: anything that is not a
 * list gives none, and a row without what it needs is dropped or drawn without a link.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { endpoints, request } from '../core/api/index.ts';
import { isRecord } from '../core/lib/record.ts';
import { idOf, textOf } from '../core/lib/fields.ts';
import { createLatest } from '../core/lib/latest.ts';
import { errorText } from '../core/lib/store-data.ts';

/** A user in a list: a row links to its profile only when it has a username. */
export interface ListUser {
  id: string;
  username: string;
  display_name: string;
  avatar_url: string | null;
}

export type ConnectionList = 'followers' | 'following';

/** The list a `tab` query value selects: "following" the followings, anything else the followers. */
export function listOfTab(tab: string | null | undefined): ConnectionList {
  return tab === 'following' ? 'following' : 'followers';
}

function listUser(value: unknown): ListUser | null {
  if (!isRecord(value)) return null;
  return { id: (idOf(value.id) ?? ''), username: (textOf(value.username) ?? '').trim(), display_name: (textOf(value.display_name) ?? ''), avatar_url: (textOf(value.avatar_url) ?? '') || null };
}

/** The users of a connections answer: its `followers` or `following` list, none when not a list. */
export function readConnections(answer: unknown, list: ConnectionList): ListUser[] {
  const entries = isRecord(answer) ? answer[list] : null;
  if (!Array.isArray(entries)) return [];
  return entries.map(listUser).filter((user): user is ListUser => user !== null);
}

/** The followers or followings of `username`, or of the signed-in user without one. */
async function loadConnections(username: string | null, list: ConnectionList): Promise<ListUser[]> {
  const endpoint =
    username === null
      ? list === 'following'
        ? endpoints.myFollowing
        : endpoints.myFollowers
      : list === 'following'
        ? endpoints.userFollowing(username)
        : endpoints.userFollowers(username);
  return readConnections(await request<unknown>(endpoint), list);
}

export interface FollowRequest {
  /** The requester's id, the row's key: followerId, else follower_id, else user.id. */
  key: string;
  status: string;
  createdAt: string;
  user: ListUser;
}

/** The waiting requests: `followRequests`, else `follow_requests`; entries without any key are dropped. */
export function readFollowRequests(answer: unknown): FollowRequest[] {
  const result = isRecord(answer) ? answer : {};
  const entries = Array.isArray(result.followRequests) ? result.followRequests : Array.isArray(result.follow_requests) ? result.follow_requests : [];
  const requests: FollowRequest[] = [];
  for (const entry of entries) {
    if (!isRecord(entry)) continue;
    const user = listUser(entry.user) ?? { id: '', username: '', display_name: '', avatar_url: null };
    const key = (idOf(entry.followerId) ?? '') || (idOf(entry.follower_id) ?? '') || user.id;
    if (!key) continue;
    requests.push({ key, status: (textOf(entry.status) ?? ''), createdAt: (textOf(entry.createdAt) ?? '') || (textOf(entry.created_at) ?? ''), user });
  }
  return requests;
}

async function loadFollowRequests(): Promise<FollowRequest[]> {
  return readFollowRequests(await request<unknown>(endpoints.myFollowRequests));
}

async function answerFollowRequest(key: string, accept: boolean): Promise<void> {
  await request(accept ? endpoints.followAccept(key) : endpoints.followReject(key));
}

export interface ListState<T> {
  items: T[];
  loading: boolean;
  error: string | null;
}

const LOADING = { items: [], loading: true, error: null };

/**
 * A list a screen shows while it is open: loaded on opening and whenever `key` changes (the held
 * list stays under the loading flag meanwhile); a failure empties it and shows the message or
 * `fallback`. Only the answer of the newest load is applied, never one that arrives after the
 * screen went.
 */
function useShownList<T>(key: string, load: () => Promise<T[]>, fallback: string) {
  const [state, setState] = useState<ListState<T>>(LOADING);
  const [latest] = useState(() => createLatest<'list'>());
  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    const ticket = latest.begin('list');
    setState((current) => ({ ...current, loading: true }));
    loadRef.current().then(
      (items) => {
        if (latest.isLatest('list', ticket)) setState({ items, loading: false, error: null });
      },
      (error: unknown) => {
        if (latest.isLatest('list', ticket)) setState({ items: [], loading: false, error: errorText(error, fallback) });
      },
    );
  }, [latest, key, fallback]);
  useEffect(() => () => latest.clear(), [latest]);

  return [state, setState] as const;
}

/** The followers or followings the connections page shows: of `username`, or the signed-in user's without one. */
export function useConnections(username: string | null, list: ConnectionList): ListState<ListUser> {
  const [state] = useShownList(`${username ?? ''}|${list}`, () => loadConnections(username, list), 'Couldnt load list');
  return state;
}

export interface FollowRequests extends ListState<FollowRequest> {
  /** The requests whose accept or reject is running. */
  running: ReadonlySet<string>;
  /**
   * Accepts or rejects one request (a second press while it runs does nothing): on success every
   * request with that key leaves the list; a failure shows its message, else "Couldnt accept" or
   * "Couldnt reject", and keeps the row.
   */
  answer: (key: string, accept: boolean) => Promise<void>;
}

/** The follow requests waiting for the signed-in user, each answered on its own. */
export function useFollowRequests(): FollowRequests {
  const [state, setState] = useShownList('requests', loadFollowRequests, 'Couldnt load requests');
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  // Set before the call, so a second press in the same frame finds it.
  const runningNow = useRef(new Set<string>());

  const answer = useCallback(
    async (key: string, accept: boolean) => {
      if (runningNow.current.has(key)) return;
      runningNow.current.add(key);
      setRunning(new Set(runningNow.current));
      try {
        await answerFollowRequest(key, accept);
        setState((current) => ({ ...current, items: current.items.filter((request) => request.key !== key) }));
      } catch (error) {
        setState((current) => ({ ...current, error: errorText(error, accept ? 'Couldnt accept' : 'Couldnt reject') }));
      } finally {
        runningNow.current.delete(key);
        setRunning(new Set(runningNow.current));
      }
    },
    [setState],
  );

  return { ...state, running, answer };
}

/**
 * The social graph's lists as the screens read them: the followers and followings of a user, and the
 * follow requests waiting for the signed-in user. Answers are read leniently: anything that is not a
 * list gives none, and a row without what it needs is dropped or drawn without a link.
 */
import { endpoints, request } from '../core/api/index.ts';
import { isRecord } from '../core/lib/record.ts';
import { idOf, textOf } from '../core/lib/fields.ts';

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
export async function loadConnections(username: string | null, list: ConnectionList): Promise<ListUser[]> {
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

export async function loadFollowRequests(): Promise<FollowRequest[]> {
  return readFollowRequests(await request<unknown>(endpoints.myFollowRequests));
}

export async function answerFollowRequest(key: string, accept: boolean): Promise<void> {
  await request(accept ? endpoints.followAccept(key) : endpoints.followReject(key));
}

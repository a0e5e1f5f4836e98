/**
 * The user page's calls: another user's profile and the relationship actions. Answers are checked
 * here, so the page only ever holds a profile with an id and a viewer of plain flags.
 */
import { ApiError, endpoints, request } from '../core/api/index.ts';
import type { UserProfile } from './profile-store.ts';
import { isRecord as isObject } from '../core/lib/record.ts';
import { setUserBlocked } from '../messaging/index.ts';

export interface ProfileViewer {
  isSelf: boolean;
  isFollowing: boolean;
  outgoingFollowRequest: boolean;
  isBlocked: boolean;
}

export interface LoadedProfile {
  user: UserProfile;
  /** Null when the answer carried none. */
  viewer: ProfileViewer | null;
}

function viewerOf(raw: unknown): ProfileViewer | null {
  if (!isObject(raw)) return null;
  const flag = (name: string) => raw[name] === true;
  return { isSelf: flag('isSelf'), isFollowing: flag('isFollowing'), outgoingFollowRequest: flag('outgoingFollowRequest'), isBlocked: flag('isBlocked') };
}

/** GET /users/{username}: an answer without `user.id` counts as a failure. */
export async function fetchUserProfile(username: string): Promise<LoadedProfile> {
  const answer = await request<unknown>(endpoints.userProfile(username));
  const user = isObject(answer) ? answer.user : null;
  if (!isObject(user) || (typeof user.id !== 'string' && typeof user.id !== 'number') || user.id === '') {
    throw new Error('profile answer without a user id');
  }
  const profile = { ...user, id: String(user.id), username: typeof user.username === 'string' ? user.username : '' } as UserProfile;
  const viewer = viewerOf(isObject(answer) ? answer.viewer : null);
  // Messages of someone the user blocked are never announced (block and unblock reload this).
  if (viewer) setUserBlocked(profile.id, viewer.isBlocked);
  return { user: profile, viewer };
}

/** Unfollows (also withdrawing a pending request) when `following`, else follows. */
export async function toggleFollow(username: string, following: boolean): Promise<void> {
  await request(following ? endpoints.userUnfollow(username) : endpoints.userFollow(username));
}

/**
 * Blocks or unblocks. Unblock is read whole, without unwrapping the envelope, so an object body
 * with `success` false is a failure here, with the service's message.
 */
export async function setBlocked(username: string, block: boolean): Promise<void> {
  if (block) {
    await request(endpoints.userBlock(username));
    return;
  }
  const body = await request<unknown>(endpoints.userUnblock(username), { raw: true });
  if (isObject(body) && body.success === false) {
    const error = isObject(body.error) ? body.error : {};
    const message = typeof error.message === 'string' && error.message !== '' ? error.message : null;
    const code = typeof error.code === 'string' ? error.code : undefined;
    if (message) throw new ApiError(message, 200, code);
    throw new Error('unblock refused');
  }
}

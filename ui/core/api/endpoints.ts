/**
 * The endpoint table: the one place where API paths are written. A key gives either a fixed
 * endpoint or a function of its identifiers; each endpoint carries its method.
 *
 * Every identifier is percent-encoded as one path segment. Identifiers often come from the address
 * bar (a route or a share link), so an id such as "../../me/delete?" must never steer a call to
 * another endpoint. The service's own ids (letters, digits, "-", "_") are unchanged by this.
 */

export type Method = 'GET' | 'POST' | 'PATCH';
export type Id = string | number;

export interface Endpoint {
  readonly method: Method;
  /** Path under the API base, beginning with "/". */
  readonly path: string;
  /** Set when an identifier cannot be one path segment; the client refuses to send the request. */
  readonly invalid?: string;
}

/** Encodes one identifier as one path segment; "", "." and ".." cannot be made safe and are refused. */
export function pathSegment(id: Id): string | null {
  const text = String(id);
  if (text === '' || text === '.' || text === '..') return null;
  return encodeURIComponent(text);
}

function endpoint(method: Method) {
  return (strings: TemplateStringsArray, ...ids: Id[]): Endpoint => {
    let path = strings[0] ?? '';
    let invalid: string | undefined;
    ids.forEach((id, i) => {
      const segment = pathSegment(id);
      if (segment === null) invalid = `Invalid identifier "${String(id)}"`;
      path += (segment ?? '_') + (strings[i + 1] ?? '');
    });
    return invalid === undefined ? { method, path } : { method, path, invalid };
  };
}

const GET = endpoint('GET');
const POST = endpoint('POST');
const PATCH = endpoint('PATCH');

export const endpoints = {
  // Accounts and session
  loginEmailWeb: POST`/login/email/web`,
  signupEmailWeb: POST`/signup/email/web`,
  signupUsernameAvailable: GET`/signup/username/available`,
  emailVerifySend: POST`/email/verify/send`,
  emailVerifyConfirm: POST`/email/verify/confirm`,
  passwordResetSend: POST`/password/reset/send`,
  logout: POST`/logout`,
  session: GET`/session`,
  me: GET`/me`,
  meUpdate: POST`/me/update`,
  meDelete: POST`/me/delete`,
  meAvatar: PATCH`/auth/me/avatar`,

  // Social graph
  myFollowers: GET`/me/followers`,
  myFollowing: GET`/me/following`,
  myFollowRequests: GET`/me/follow_requests`,
  followAccept: (a: Id) => POST`/me/follows/${a}/accept`,
  followReject: (a: Id) => POST`/me/follows/${a}/reject`,
  userFollow: (a: Id) => POST`/users/${a}/follow`,
  userUnfollow: (a: Id) => POST`/users/${a}/unfollow`,
  userFollowers: (a: Id) => GET`/users/${a}/followers`,
  userFollowing: (a: Id) => GET`/users/${a}/following`,
  userBlock: (a: Id) => POST`/users/${a}/block`,
  userUnblock: (a: Id) => POST`/users/${a}/unblock`,
  myFriends: GET`/me/friends`,

  // Profiles
  userProfile: (a: Id) => GET`/users/${a}`,
  myPosts: GET`/me/posts`,
  userPosts: (a: Id) => GET`/users/${a}/posts`,
  myReposts: GET`/me/reposts`,
  userReposts: (a: Id) => GET`/users/${a}/reposts`,
  myLikedMusic: GET`/music/me/liked`,
  userLikedMusic: (a: Id) => GET`/music/users/${a}/liked`,
  myFollowingArtists: GET`/music/me/following`,
  userFollowingArtists: (a: Id) => GET`/music/users/${a}/following`,
  myDiscography: GET`/me/discography`,
  userDiscography: (a: Id) => GET`/users/${a}/discography`,
  userPlaylists: (a: Id) => GET`/users/${a}/playlists`,

  // Playlists and library
  myPlaylists: GET`/me/playlists`,
  playlistTrackMembership: GET`/me/playlists/track-membership`,
  playlistCreate: POST`/playlists/create`,
  playlist: (a: Id) => GET`/playlists/${a}`,
  playlistUpdate: (a: Id) => POST`/playlists/${a}/update`,
  playlistDelete: (a: Id) => POST`/playlists/${a}/delete`,
  playlistImage: (a: Id) => POST`/playlists/${a}/image`,
  playlistItemAdd: (a: Id) => POST`/playlists/${a}/items/add`,
  playlistItemDelete: (a: Id, b: Id) => POST`/playlists/${a}/items/${b}/delete`,
  likedSongs: GET`/music/me/liked`,
  savedSongs: GET`/music/me/saved`,
  librarySongs: GET`/music/library/songs`,
  libraryAlbums: GET`/music/library/albums`,
  libraryArtists: GET`/music/library/artists`,
  appleSearch: GET`/music/apple/search`,

  // Discover and search
  discoverHome: GET`/discover`,
  searchSuggestions: GET`/search/suggestions`,
  search: GET`/search`,
  veltoSearch: GET`/music/velto/search`,

  // Tracks, albums, artists and releases
  veltoTrack: (a: Id) => GET`/music/velto/songs/${a}`,
  veltoTrackPlay: (a: Id) => POST`/music/velto/songs/${a}/play`,
  veltoTrackLike: (a: Id) => POST`/music/velto/songs/${a}/like`,
  veltoTrackUnlike: (a: Id) => POST`/music/velto/songs/${a}/unlike`,
  veltoTrackSave: (a: Id) => POST`/music/velto/songs/${a}/save`,
  veltoTrackUnsave: (a: Id) => POST`/music/velto/songs/${a}/unsave`,
  appleTrack: (a: Id) => GET`/music/apple/songs/${a}`,
  appleAlbum: (a: Id) => GET`/music/apple/albums/${a}`,
  appleArtist: (a: Id) => GET`/music/apple/artists/${a}`,
  appleArtistLoadDiscography: (a: Id) => POST`/music/apple/artists/${a}/load-discography`,
  veltoRelease: (a: Id) => GET`/music/velto/releases/${a}`,
  catalogTrackLike: (a: Id) => POST`/music/songs/${a}/like`,
  catalogTrackUnlike: (a: Id) => POST`/music/songs/${a}/unlike`,
  catalogTrackSave: (a: Id) => POST`/music/songs/${a}/save`,
  catalogTrackUnsave: (a: Id) => POST`/music/songs/${a}/unsave`,
  catalogAlbumLike: (a: Id) => POST`/music/albums/${a}/like`,
  catalogAlbumUnlike: (a: Id) => POST`/music/albums/${a}/unlike`,
  catalogAlbumSave: (a: Id) => POST`/music/albums/${a}/save`,
  catalogAlbumUnsave: (a: Id) => POST`/music/albums/${a}/unsave`,
  catalogArtistFollow: (a: Id) => POST`/music/artists/${a}/follow`,
  catalogArtistUnfollow: (a: Id) => POST`/music/artists/${a}/unfollow`,
  trackLyrics: (a: Id) => GET`/music/velto/songs/${a}/lyrics`,

  // Comments on tracks
  trackComments: (a: Id) => GET`/music/velto/songs/${a}/comments`,
  trackCommentCreate: (a: Id) => POST`/music/velto/songs/${a}/comments/create`,
  trackCommentReplies: (a: Id, b: Id) => GET`/music/velto/songs/${a}/comments/${b}/replies`,
  commentLike: (a: Id) => POST`/music/velto/comments/${a}/like`,
  commentUnlike: (a: Id) => POST`/music/velto/comments/${a}/unlike`,
  commentDelete: (a: Id) => POST`/music/velto/comments/${a}/delete`,
  commentPin: (a: Id) => POST`/music/velto/comments/${a}/pin`,
  commentUnpin: (a: Id) => POST`/music/velto/comments/${a}/unpin`,
  commentHide: (a: Id) => POST`/music/velto/comments/${a}/hide`,
  commentUnhide: (a: Id) => POST`/music/velto/comments/${a}/unhide`,

  // Feed, posts and comments on posts
  feedHome: GET`/feed/home`,
  feedImpression: POST`/feed/impression`,
  post: (a: Id) => GET`/posts/${a}`,
  postLike: (a: Id) => POST`/posts/${a}/like`,
  postUnlike: (a: Id) => POST`/posts/${a}/unlike`,
  postRepost: (a: Id) => POST`/posts/${a}/repost`,
  postUnrepost: (a: Id) => POST`/posts/${a}/unrepost`,
  postDelete: (a: Id) => POST`/posts/${a}/delete`,
  postShare: (a: Id) => POST`/posts/${a}/share`,
  postLikes: (a: Id) => GET`/posts/${a}/likes`,
  postReposts: (a: Id) => GET`/posts/${a}/reposts`,
  postComments: (a: Id) => GET`/posts/${a}/comments`,
  postCommentCreate: (a: Id) => POST`/posts/${a}/comments/create`,
  postCommentReplies: (a: Id, b: Id) => GET`/posts/${a}/comments/${b}/replies`,
  postCommentLike: (a: Id) => POST`/comments/${a}/like`,
  postCommentUnlike: (a: Id) => POST`/comments/${a}/unlike`,
  postCommentDelete: (a: Id) => POST`/comments/${a}/delete`,
  postCommentPin: (a: Id) => POST`/comments/${a}/pin`,
  postCommentUnpin: (a: Id) => POST`/comments/${a}/unpin`,
  postCommentHide: (a: Id) => POST`/comments/${a}/hide`,
  postCommentUnhide: (a: Id) => POST`/comments/${a}/unhide`,
  reportCreate: POST`/reports/create`,

  // Messaging
  inbox: GET`/inbox`,
  conversation: (a: Id) => GET`/conversations/${a}`,
  messagesCreate: POST`/messages/create`,
  messagesRead: POST`/messages/read`,
  messagesDmEnsure: POST`/messages/dm/ensure`,
  groupCreate: POST`/messages/group/create`,
  groupAddMember: (a: Id) => POST`/messages/group/${a}/add`,
  groupLeave: (a: Id) => POST`/messages/group/${a}/leave`,
  realtimeTicket: POST`/realtime/ticket`,
} as const;

export type EndpointKey = keyof typeof endpoints;

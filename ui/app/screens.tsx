/**
 * What each route and each shell area shows. This is the one place where the app is put
 * together from its feature folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { AccountMenu } from '../core/shell/account-menu.tsx';
import type { ShellRegions } from '../core/shell/app-shell.tsx';
import { Clock } from '../core/shell/clock.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AddTracksScreen, AlbumScreen, AppleBrowsePage, AppleSearchPage, AppleTrackScreen, ArtistScreen, DiscoverScreen, LibraryPage, LibrarySidePanel, LyricsPanel, LyricsScreen, PlaylistScreen, ReleaseScreen, VeltoTrackScreen } from '../catalog/index.ts';
import { MiniPlayerBar, NowPlayingPanel, PlayerBar, useHasCurrentTrack } from '../player/index.ts';
import { ConnectionsPage, EditProfilePage, FollowRequestsPanel, MePage, useProfileStore, UserScreen } from '../profiles/index.ts';
import { HomeFeedPage, PostModalScreen, PostScreen, TrackCommentsPreview, TrackCommentsScreen } from '../feed/index.ts';
import { MessagesPage, unreadBadge, useUnreadChatCount } from '../messaging/index.ts';

/** The messages page with the follow requests panel in its place at /inbox/requests. */
function MessagesWithRequests() {
  return <MessagesPage requestsPanel={<FollowRequestsPanel />} />;
}

export const screens = {
  landing: LandingPage,
  login: LoginPage,
  signup: SignupPage,
  forgotPassword: ForgotPasswordPage,
  emailVerification: VerifyEmailPage,
  home: HomeFeedPage,
  discover: DiscoverScreen,
  library: LibraryPage,
  appleSearch: AppleSearchPage,
  appleBrowse: AppleBrowsePage,
  playlistAdd: AddTracksScreen,
  playlist: PlaylistScreen,
  messages: MessagesWithRequests,
  me: MePage,
  meEdit: EditProfilePage,
  meConnections: ConnectionsPage,
  user: UserScreen,
  userConnections: ConnectionsPage,
  appleAlbum: AlbumScreen,
  veltoRelease: ReleaseScreen,
  appleArtist: ArtistScreen,
  settings: SettingsPage,
  appleTrack: AppleTrackScreen,
  trackComments: TrackCommentsScreen,
  trackLyrics: LyricsScreen,
  track: VeltoTrackScreen,
  post: PostScreen,
  /** A post opened over the screen underneath (background location). */
  postModal: PostModalScreen,
} satisfies Record<string, ComponentType>;

export type ScreenKey = keyof typeof screens;

/** The account menu at the foot of the navigation: a settings glyph, as the Profile tab beside it shows the picture. */
function NavAccount() {
  const me = useProfileStore((s) => s.me);
  return <AccountMenu placement="up" align="start" trigger="glyph" avatarUrl={me?.avatar_url} displayName={me?.display_name} username={me?.username} />;
}

/** The shell's areas as the app fills them today. */
export function useShellRegions(): ShellRegions {
  const playing = useHasCurrentTrack();
  const unread = useUnreadChatCount();
  return {
    playing,
    navBadges: { '/inbox': unreadBadge(unread) },
    nowPlaying: <NowPlayingPanel top={<Clock />} lyrics={LyricsPanel} comments={TrackCommentsPreview} />,
    account: <NavAccount />,
    playerBar: <PlayerBar />,
    miniPlayer: <MiniPlayerBar lyrics={LyricsPanel} comments={TrackCommentsPreview} />,
    LibraryPanel: LibrarySidePanel,
  };
}

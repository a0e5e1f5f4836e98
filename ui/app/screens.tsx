/**
 * What each route and each shell area shows. This is the one place where the app is put
 * together from its feature folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { AccountMenu } from '../core/shell/account-menu.tsx';
import type { ShellRegions } from '../core/shell/app-shell.tsx';
import { Clock } from '../core/shell/clock.tsx';
import { modalPlaceholder, placeholder } from '../core/shell/placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AppleTrackScreen, VeltoTrackScreen } from '../catalog/index.ts';
import { MiniPlayerBar, NowPlayingPanel, PlayerBar, useHasCurrentTrack } from '../player/index.ts';
import { useProfileStore } from '../profiles/index.ts';

export const screens = {
  landing: LandingPage,
  login: LoginPage,
  signup: SignupPage,
  forgotPassword: ForgotPasswordPage,
  emailVerification: VerifyEmailPage,
  home: placeholder('Home'),
  discover: placeholder('Discover'),
  library: placeholder('Library'),
  appleSearch: placeholder('Search Apple Music'),
  appleBrowse: placeholder('Trending on Apple Music'),
  playlistAdd: placeholder('Add tracks'),
  playlist: placeholder('Playlist'),
  messages: placeholder('Messages'),
  me: placeholder('Profile'),
  meEdit: placeholder('Edit profile'),
  meConnections: placeholder('Connections'),
  user: placeholder('Profile'),
  userConnections: placeholder('Connections'),
  appleAlbum: placeholder('Album'),
  veltoRelease: placeholder('Release'),
  appleArtist: placeholder('Artist'),
  settings: SettingsPage,
  appleTrack: AppleTrackScreen,
  trackComments: placeholder('Comments'),
  trackLyrics: placeholder('Lyrics'),
  track: VeltoTrackScreen,
  post: placeholder('Post'),
  /** A post opened over the screen underneath (background location). */
  postModal: modalPlaceholder('Post'),
} satisfies Record<string, ComponentType>;

export type ScreenKey = keyof typeof screens;

/** The account menu with the own profile's picture and names, at the foot of the navigation. */
function NavAccount() {
  const me = useProfileStore((s) => s.me);
  return <AccountMenu placement="up" align="start" avatarUrl={me?.avatar_url} displayName={me?.display_name} username={me?.username} />;
}

/** The shell's areas as the app fills them today. */
export function useShellRegions(): ShellRegions {
  const playing = useHasCurrentTrack();
  return {
    playing,
    nowPlaying: <NowPlayingPanel top={<Clock />} />,
    account: <NavAccount />,
    playerBar: <PlayerBar />,
    miniPlayer: <MiniPlayerBar />,
  };
}

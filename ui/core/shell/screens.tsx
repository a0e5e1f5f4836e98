/**
 * What each route and each shell area shows. This is the one place where the app is put
 * together from its feature folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType, ReactNode } from 'react';
import { modalPlaceholder, placeholder } from './placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../../accounts/index.ts';
import { AppleTrackScreen, VeltoTrackScreen } from '../../catalog/track-page.tsx';
import { MessagesPage } from '../../messaging/index.ts';
import { MiniPlayerBar, NowPlayingPanel, PlayerBar, PlayerProvider, useHasCurrentTrack } from '../../player/index.ts';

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
  messages: MessagesPage,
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

function Nothing(): null {
  return null;
}

export const slots: {
  /** Wraps the route table; the player engine lives here and survives every change of screen. */
  PlayerProvider: ComponentType<{ children?: ReactNode }>;
  /** True while the player has a current item. */
  usePlaying: () => boolean;
  /** Right column of the shell (over 1100 px). */
  NowPlayingPanel: ComponentType;
  /** Bottom row of the shell (over 900 px). */
  PlayerBar: ComponentType;
  /** Above the tab bar (900 px or less). */
  MiniPlayerBar: ComponentType;
  /** Below the navigation's divider. */
  LibrarySidePanel: ComponentType<{ compact: boolean }>;
} = {
  PlayerProvider,
  usePlaying: useHasCurrentTrack,
  NowPlayingPanel,
  PlayerBar,
  MiniPlayerBar,
  LibrarySidePanel: Nothing,
};

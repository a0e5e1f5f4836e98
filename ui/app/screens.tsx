/**
 * What each route shows. This is the one place where the app is put together from its feature
 * folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { modalPlaceholder, placeholder } from '../core/shell/placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AddTracksScreen, AppleBrowsePage, AppleSearchPage, AppleTrackScreen, LibraryPage, PlaylistScreen, VeltoTrackScreen } from '../catalog/index.ts';

export const screens = {
  landing: LandingPage,
  login: LoginPage,
  signup: SignupPage,
  forgotPassword: ForgotPasswordPage,
  emailVerification: VerifyEmailPage,
  home: placeholder('Home'),
  discover: placeholder('Discover'),
  library: LibraryPage,
  appleSearch: AppleSearchPage,
  appleBrowse: AppleBrowsePage,
  playlistAdd: AddTracksScreen,
  playlist: PlaylistScreen,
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

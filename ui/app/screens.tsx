/**
 * What each route shows. This is the one place where the app is put together from its feature
 * folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { modalPlaceholder, placeholder } from '../core/shell/placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AppleTrackScreen, VeltoTrackScreen } from '../catalog/index.ts';
import { MessagesPage } from '../messaging/index.ts';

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

/**
 * What each route shows. This is the one place where the app is put together from its feature
 * folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { placeholder } from '../core/shell/placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AppleTrackScreen, VeltoTrackScreen } from '../catalog/index.ts';
import { HomeFeedPage, PostModalScreen, PostScreen, TrackCommentsScreen } from '../feed/index.ts';

export const screens = {
  landing: LandingPage,
  login: LoginPage,
  signup: SignupPage,
  forgotPassword: ForgotPasswordPage,
  emailVerification: VerifyEmailPage,
  home: HomeFeedPage,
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
  trackComments: TrackCommentsScreen,
  trackLyrics: placeholder('Lyrics'),
  track: VeltoTrackScreen,
  post: PostScreen,
  /** A post opened over the screen underneath (background location). */
  postModal: PostModalScreen,
} satisfies Record<string, ComponentType>;

export type ScreenKey = keyof typeof screens;

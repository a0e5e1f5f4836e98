/**
 * What each route shows. This is the one place where the app is put together from its feature
 * folders: a feature replaces its entry here when its screen lands.
 */
import type { ComponentType } from 'react';
import { modalPlaceholder, placeholder } from '../core/shell/placeholder.tsx';
import { ForgotPasswordPage, LandingPage, LoginPage, SettingsPage, SignupPage, VerifyEmailPage } from '../accounts/index.ts';
import { AlbumScreen, AppleTrackScreen, ArtistScreen, DiscoverScreen, LyricsScreen, ReleaseScreen, VeltoTrackScreen } from '../catalog/index.ts';

export const screens = {
  landing: LandingPage,
  login: LoginPage,
  signup: SignupPage,
  forgotPassword: ForgotPasswordPage,
  emailVerification: VerifyEmailPage,
  home: placeholder('Home'),
  discover: DiscoverScreen,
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
  appleAlbum: AlbumScreen,
  veltoRelease: ReleaseScreen,
  appleArtist: ArtistScreen,
  settings: SettingsPage,
  appleTrack: AppleTrackScreen,
  trackComments: placeholder('Comments'),
  trackLyrics: LyricsScreen,
  track: VeltoTrackScreen,
  post: placeholder('Post'),
  /** A post opened over the screen underneath (background location). */
  postModal: modalPlaceholder('Post'),
} satisfies Record<string, ComponentType>;

export type ScreenKey = keyof typeof screens;

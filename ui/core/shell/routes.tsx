import { Navigate, Route, Routes, useLocation, type Location } from 'react-router';
import { BootGate } from './boot-gate.tsx';
import { screens, type ScreenKey } from './screens.tsx';

export interface RouteEntry {
  path: string;
  screen: ScreenKey;
}

/** Paths anyone may open. */
export const publicRoutes: readonly RouteEntry[] = [
  { path: '/', screen: 'landing' },
  { path: '/login', screen: 'login' },
  { path: '/signup', screen: 'signup' },
  { path: '/forgot-password', screen: 'forgotPassword' },
];

/** Paths behind the boot gate, shown inside the app shell. Earlier entries win over later ones. */
export const signedInRoutes: readonly RouteEntry[] = [
  { path: '/home', screen: 'home' },
  { path: '/discover', screen: 'discover' },
  { path: '/library', screen: 'library' },
  { path: '/library/apple/search', screen: 'appleSearch' },
  { path: '/library/apple/browse', screen: 'appleBrowse' },
  { path: '/library/playlists/:playlistId/add', screen: 'playlistAdd' },
  { path: '/library/playlists/:playlistId', screen: 'playlist' },
  { path: '/inbox', screen: 'messages' },
  { path: '/inbox/new', screen: 'messages' },
  { path: '/inbox/requests', screen: 'messages' },
  { path: '/inbox/:conversationId', screen: 'messages' },
  { path: '/me', screen: 'me' },
  { path: '/me/edit', screen: 'meEdit' },
  { path: '/me/connections', screen: 'meConnections' },
  { path: '/u/:username', screen: 'user' },
  { path: '/u/:username/connections', screen: 'userConnections' },
  { path: '/albums/apple/:sourceId', screen: 'appleAlbum' },
  { path: '/albums/velto/:releaseId', screen: 'veltoRelease' },
  { path: '/artists/apple/:sourceId', screen: 'appleArtist' },
  { path: '/settings', screen: 'settings' },
  { path: '/tracks/apple/:sourceId', screen: 'appleTrack' },
  { path: '/tracks/:trackId/comments', screen: 'trackComments' },
  { path: '/tracks/:trackId/lyrics', screen: 'trackLyrics' },
  { path: '/tracks/:trackId', screen: 'track' },
  { path: '/p/:postId', screen: 'post' },
];

/** Routes matched against the real location while a background location is shown underneath. */
export const modalRoutes: readonly RouteEntry[] = [{ path: '/p/:postId', screen: 'postModal' }];

/** The location a navigation left on screen underneath, when its history state carries one. */
export function backgroundLocationOf(location: Location): Location | null {
  const state: unknown = location.state;
  if (typeof state !== 'object' || state === null) return null;
  const background = (state as { backgroundLocation?: unknown }).backgroundLocation;
  if (typeof background !== 'object' || background === null) return null;
  const { pathname } = background as Partial<Location>;
  if (typeof pathname !== 'string' || !pathname.startsWith('/')) return null;
  return { search: '', hash: '', state: null, key: 'background', ...(background as Partial<Location>), pathname } as Location;
}

function screenRoute({ path, screen }: RouteEntry) {
  const Screen = screens[screen];
  return <Route key={path} path={path} element={<Screen />} />;
}

/** Every route of the app; a background location keeps its screen underneath a modal post. */
export function AppRoutes() {
  const location = useLocation();
  const background = backgroundLocationOf(location);
  return (
    <>
      <Routes location={background ?? location}>
        {publicRoutes.map(screenRoute)}
        <Route element={<BootGate />}>{signedInRoutes.map(screenRoute)}</Route>
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
      {background ? (
        <Routes>
          {modalRoutes.map(screenRoute)}
          <Route path="*" element={null} />
        </Routes>
      ) : null}
    </>
  );
}

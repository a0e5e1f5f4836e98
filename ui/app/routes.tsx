import { Navigate, Route, Routes, useLocation } from 'react-router';
import { paths, patternOf, type PathKey } from '../core/meta/paths.ts';
import { backgroundLocationOf } from '../core/shell/background-location.ts';
import { BootGate } from './boot-gate.tsx';
import { screens, type ScreenKey } from './screens.tsx';

export interface RouteEntry {
  path: string;
  screen: ScreenKey;
}

/** A route whose screen has the path's name, or the screen a path shows. */
function entry(path: PathKey & ScreenKey): RouteEntry;
function entry(path: PathKey, screen: ScreenKey): RouteEntry;
function entry(path: PathKey, screen?: ScreenKey): RouteEntry {
  return { path: patternOf(path), screen: screen ?? (path as ScreenKey) };
}

/** Paths anyone may open. */
export const publicRoutes: readonly RouteEntry[] = [entry('landing'), entry('login'), entry('signup'), entry('forgotPassword')];

/** Paths behind the boot gate, shown inside the app shell. Earlier entries win over later ones. */
export const signedInRoutes: readonly RouteEntry[] = [
  entry('home'),
  entry('discover'),
  entry('library'),
  entry('appleSearch'),
  entry('appleBrowse'),
  entry('playlistAdd'),
  entry('playlist'),
  entry('inbox', 'messages'),
  entry('newMessage', 'messages'),
  entry('messageRequests', 'messages'),
  entry('conversation', 'messages'),
  entry('me'),
  entry('meEdit'),
  entry('meConnections'),
  entry('user'),
  entry('userConnections'),
  entry('appleAlbum'),
  entry('veltoRelease'),
  entry('appleArtist'),
  entry('settings'),
  entry('appleTrack'),
  entry('trackComments'),
  entry('trackLyrics'),
  entry('track'),
  entry('post'),
];

/** Routes matched against the real location while a background location is shown underneath. */
export const modalRoutes: readonly RouteEntry[] = [entry('post', 'postModal')];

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
        <Route path="*" element={<Navigate to={paths.landing} replace />} />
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

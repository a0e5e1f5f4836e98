import { BrowserRouter } from 'react-router';
import { CrashBoundary } from './errors/crash-boundary.tsx';
import { SessionProvider } from './session/session.tsx';
import { AppRoutes } from './shell/routes.tsx';
import { slots } from './shell/screens.tsx';

/** The whole app, outside in: session, router, crash boundary, player, routes. */
export function App() {
  const { PlayerProvider } = slots;
  return (
    <SessionProvider>
      <BrowserRouter>
        <CrashBoundary>
          <PlayerProvider>
            <AppRoutes />
          </PlayerProvider>
        </CrashBoundary>
      </BrowserRouter>
    </SessionProvider>
  );
}

import { useEffect, type ReactNode } from 'react';
import { BrowserRouter } from 'react-router';
import { CrashBoundary } from '../core/errors/crash-boundary.tsx';
import { SessionProvider, useSession } from '../core/session/session.tsx';
import { PlayerProvider } from '../player/index.ts';
import { useProfileStore } from '../profiles/index.ts';
import { HostLinks } from './host-links.tsx';
import { AppRoutes } from './routes.tsx';
import { TestHooks } from './test-hooks.tsx';

/** The one player of the run, told who listens: the loaded profile, or the session's user before it loads. */
function ListenerPlayer({ children }: { children?: ReactNode }) {
  const sessionUserId = useSession().user?.id ?? null;
  const profileId = useProfileStore((s) => s.me?.id ?? null);
  return <PlayerProvider viewerId={profileId ?? sessionUserId}>{children}</PlayerProvider>;
}

/** Loads the own profile once after each sign-in, so the account menu shows the name and username. */
function OwnProfile(): null {
  const { status, user, emailVerified } = useSession();
  const userId = status === 'signedIn' && emailVerified ? (user?.id ?? null) : null;
  useEffect(() => {
    if (userId) void useProfileStore.getState().loadMe();
  }, [userId]);
  return null;
}

/** The whole app, outside in: session, router, crash boundary, player, routes. */
export function App() {
  return (
    <SessionProvider>
      <BrowserRouter>
        <CrashBoundary>
          <ListenerPlayer>
            <OwnProfile />
            <TestHooks />
            <HostLinks />
            <AppRoutes />
          </ListenerPlayer>
        </CrashBoundary>
      </BrowserRouter>
    </SessionProvider>
  );
}

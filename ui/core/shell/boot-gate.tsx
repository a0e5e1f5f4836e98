import { Navigate, Outlet } from 'react-router';
import { useSession } from '../session/session.tsx';
import { AppShell } from './app-shell.tsx';
import { screens } from './screens.tsx';

/** Guards the signed-in routes: waits for the session, sends strangers to log in, unverified users to verify. */
export function BootGate() {
  const { status, emailVerified } = useSession();
  if (status === 'loading') return <div className="boot">Loading…</div>;
  if (status === 'signedOut') return <Navigate to="/login" replace />;
  if (!emailVerified) {
    const Verify = screens.emailVerification;
    return <Verify />;
  }
  return (
    <AppShell>
      <Outlet />
    </AppShell>
  );
}

import { Navigate, Outlet } from 'react-router';
import { paths } from '../core/meta/paths.ts';
import { useSession } from '../core/session/session.tsx';
import { AppShell } from '../core/shell/app-shell.tsx';
import { screens, useShellRegions } from './screens.tsx';
import { UnreachablePage } from './unreachable-page.tsx';

/**
 * Guards the signed-in routes: waits for the session, says so when the service cannot be reached
 * (nobody is signed out for that), sends strangers to log in, unverified users to verify.
 */
export function BootGate() {
  const { status, emailVerified } = useSession();
  if (status === 'loading') return <div className="boot">Loading…</div>;
  if (status === 'unreachable') return <UnreachablePage />;
  if (status === 'signedOut') return <Navigate to={paths.login} replace />;
  if (!emailVerified) {
    const Verify = screens.emailVerification;
    return <Verify />;
  }
  return <SignedInShell />;
}

function SignedInShell() {
  const regions = useShellRegions();
  return (
    <AppShell {...regions}>
      <Outlet />
    </AppShell>
  );
}

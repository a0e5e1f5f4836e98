import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { setEmailNotVerifiedHook } from '../api/index.ts';
import { createSessionController, type SessionController, type SessionOperations, type SessionState } from './session-controller.ts';

export type SessionValue = SessionState & SessionOperations;

const SessionContext = createContext<SessionValue | null>(null);

export interface SessionProviderProps {
  children?: ReactNode;
  /** A ready controller (tests); by default the provider makes its own. */
  controller?: SessionController;
}

/** Knows who is signed in. Mount it once, above the router; it asks the service at once. */
export function SessionProvider({ children, controller: given }: SessionProviderProps) {
  const [controller] = useState(() => given ?? createSessionController());

  useEffect(() => {
    setEmailNotVerifiedHook(controller.markEmailUnverified);
    return () => setEmailNotVerifiedHook(null);
  }, [controller]);

  useEffect(() => {
    controller.start();
  }, [controller]);

  const state = useSyncExternalStore(controller.subscribe, controller.getState, controller.getState);
  const value = useMemo<SessionValue>(
    () => ({
      ...state,
      refresh: controller.refresh,
      login: controller.login,
      signup: controller.signup,
      logout: controller.logout,
      markEmailVerified: controller.markEmailVerified,
    }),
    [state, controller],
  );
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession needs SessionProvider');
  return value;
}

export type { Credentials, SessionController, SessionStatus, SessionUser, SignupFields, SessionState } from './session-controller.ts';
export { createSessionController } from './session-controller.ts';

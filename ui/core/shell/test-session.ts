// Test helper: a session controller with a fixed state and spy operations.
import { vi } from 'vitest';
import type { SessionController, SessionState } from '../session/session.tsx';

export function fakeSession(initial: Partial<SessionState> = {}) {
  let state: SessionState = { status: 'signedOut', user: null, emailVerified: false, ...initial };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<SessionState>) => {
    state = { ...state, ...patch };
    listeners.forEach((listener) => listener());
  };
  const controller: SessionController = {
    getState: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start: () => {},
    markEmailUnverified: () => set({ emailVerified: false }),
    refresh: vi.fn(async () => {}),
    login: vi.fn(async () => {}),
    signup: vi.fn(async () => {}),
    logout: vi.fn(async () => set({ status: 'signedOut', user: null, emailVerified: false })),
    markEmailVerified: () => set({ emailVerified: true }),
  };
  return { controller, set };
}

export const DEMO_USER = { id: 'u_demo', email: 'demo@velto.test', avatarUrl: null };

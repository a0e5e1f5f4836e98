// Test helper: a scripted session controller whose operations are spies.
import { vi } from 'vitest';
import type { SessionController, SessionState } from '../session/session.tsx';

export function fakeSession(initial: Partial<SessionState> = {}) {
  let state: SessionState = { status: 'signedOut', user: null, emailVerified: false, ...initial };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<SessionState>) => {
    state = { ...state, ...patch };
    listeners.forEach((listener) => listener());
  };
  const controller = {
    getState: () => state,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    start: () => {},
    markEmailUnverified: () => set({ emailVerified: false }),
    refresh: vi.fn(async () => {}),
    login: vi.fn(async () => {}),
    signup: vi.fn(async () => {}),
    logout: vi.fn(async () => set({ status: 'signedOut', user: null, emailVerified: false })),
    markEmailVerified: vi.fn(() => set({ emailVerified: true })),
  } satisfies SessionController;
  return { controller, set };
}

export const DEMO_USER = { id: 'u_demo', email: 'demo@velto.test', avatarUrl: null };

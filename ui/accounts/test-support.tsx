// Test helpers for the account screens: a scripted session, a router around one screen, and a
// fetch stand-in that answers API paths with envelopes.
import type { ReactElement } from 'react';
import { act, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { vi } from 'vitest';
import { SessionProvider, type SessionController, type SessionState } from '../core/session/session.tsx';

export const USER = { id: 'u_1', email: 'ana@velto.test', avatarUrl: null };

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

/** Shows where the router is, so tests can follow navigations. */
function Where() {
  const location = useLocation();
  return (
    <div data-testid="where" data-state={JSON.stringify(location.state ?? null)}>
      {location.pathname + location.search}
    </div>
  );
}

export interface ScreenOptions {
  path: string;
  /** The route pattern of the screen; defaults to the path without its query. */
  route?: string;
  at?: string | { pathname: string; search?: string; state?: unknown };
  session?: Partial<SessionState>;
  controller?: SessionController;
  /** More screens mounted beside the one under test. */
  extra?: Record<string, ReactElement>;
}

/** Renders one screen at its route inside the session provider and a memory router. */
export function renderScreen(screen: ReactElement, options: ScreenOptions) {
  const session = options.controller ? { controller: options.controller, set: () => {} } : fakeSession(options.session);
  const route = options.route ?? options.path.split('?')[0]!;
  const result = render(
    <SessionProvider controller={session.controller}>
      <MemoryRouter initialEntries={[options.at ?? options.path]}>
        <Routes>
          <Route path={route} element={screen} />
          {Object.entries(options.extra ?? {}).map(([path, element]) => (
            <Route key={path} path={path} element={element} />
          ))}
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </MemoryRouter>
    </SessionProvider>,
  );
  return { ...result, session };
}

// ---------------------------------------------------------------------------------------------
// fetch stand-in

export interface SentRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: unknown;
}

type Answer = { status?: number; body: unknown } | Promise<{ status?: number; body: unknown }>;
type Handler = (request: SentRequest) => Answer;

export function ok(result: unknown = null) {
  return { status: 200, body: { success: true, result } };
}

export function fail(status: number, code: string, message: string) {
  return { status, body: { success: false, error: { code, message } } };
}

/** A promise with its resolver, for answers that should arrive when the test says so. */
export function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * Replaces fetch. Handlers are keyed by "METHOD /path" under the API base; an unknown path answers
 * 404. A handler that throws becomes a network failure.
 */
export function stubApi(handlers: Record<string, Handler>) {
  const sent: SentRequest[] = [];
  const fetchStub = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input), 'http://app.test');
    const method = (init?.method ?? 'GET').toUpperCase();
    const path = url.pathname.replace(/^\/api/, '');
    const request: SentRequest = {
      method,
      path,
      query: url.searchParams,
      body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined,
    };
    sent.push(request);
    const handler = handlers[`${method} ${path}`];
    if (!handler) return answer({ status: 404, body: { success: false, error: { code: 'NOT_FOUND', message: 'Not found' } } });
    return answer(await handler(request));
  });
  vi.stubGlobal('fetch', fetchStub);
  return {
    sent,
    calls: (key: string) => sent.filter((r) => `${r.method} ${r.path}` === key),
  };
}

function answer({ status = 200, body }: { status?: number; body: unknown }): Response {
  const text = body === undefined ? '' : JSON.stringify(body);
  return {
    status,
    ok: status >= 200 && status < 300,
    text: async () => text,
  } as Response;
}

// ---------------------------------------------------------------------------------------------
// Fake clock

/**
 * Switches to fake timers for one test file (call in beforeEach; `vi.useRealTimers` in afterEach).
 * Testing Library advances fake timers only when it finds Jest's global, so it gets Vitest's clock.
 */
export function useFakeClock() {
  vi.useFakeTimers();
  vi.stubGlobal('jest', { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) });
}

export function clockedUser() {
  return userEvent.setup({ delay: null, advanceTimers: vi.advanceTimersByTime });
}

/** Moves the fake clock and lets the answers and redraws it caused settle. */
export async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Test helpers for the account screens: a scripted session, a router around one screen, and a
// fetch stand-in that answers API paths with envelopes.
import type { ReactElement } from 'react';
import { act, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { vi } from 'vitest';
import { installFakeFetch, jsonResponse } from '../core/api/fake-fetch.ts';
import { SessionProvider, type SessionController, type SessionState } from '../core/session/session.tsx';
import { fakeSession } from '../core/shell/test-session.ts';

export { fakeSession };
export { deferred } from '../core/api/fake-fetch.ts';

export const USER = { id: 'u_1', email: 'ana@velto.test', avatarUrl: null };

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

/**
 * Replaces fetch. Handlers are keyed by "METHOD /path" under the API base; an unknown path answers
 * 404. A handler that throws becomes a network failure.
 */
export function stubApi(handlers: Record<string, Handler>) {
  const sent: SentRequest[] = [];
  installFakeFetch(async (seen) => {
    const url = new URL(seen.url, 'http://app.test');
    const request: SentRequest = {
      method: seen.method.toUpperCase(),
      path: url.pathname.replace(/^\/api/, ''),
      query: url.searchParams,
      body: seen.body,
    };
    sent.push(request);
    const handler = handlers[`${request.method} ${request.path}`];
    const { status = 200, body } = handler ? await handler(request) : fail(404, 'NOT_FOUND', 'Not found');
    return jsonResponse(status, body);
  });
  return {
    sent,
    calls: (key: string) => sent.filter((r) => `${r.method} ${r.path}` === key),
  };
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

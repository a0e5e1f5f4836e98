// Test helper: a fake service behind the page's fetch that answers by method and path and records each call with its query.
import { vi } from 'vitest';

export interface ServiceCall {
  method: string;
  path: string;
  /** The query's values; absent when the address has none. */
  query?: Record<string, string>;
  body: unknown;
}

export type Answer = { status?: number; body: unknown };

export function ok(result: unknown): () => Answer {
  return () => ({ body: { success: true, result } });
}

export function fail(status: number, message: string): () => Answer {
  return () => ({ status, body: { success: false, error: { code: 'TEST', message } } });
}

/** Answers "METHOD /path" (without the API base); anything else is a 404. Answers can be held back. */
export function fakeService(routes: Record<string, (call: ServiceCall) => Answer>) {
  const calls: ServiceCall[] = [];
  /** The query of each call, in the order of `calls`. */
  const queries: URLSearchParams[] = [];
  const held: Array<() => void> = [];
  let holding = false;
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = new URL(String(input), 'http://app.test');
    const path = url.pathname.replace(/^\/api/, '');
    const method = init?.method ?? 'GET';
    queries.push(url.searchParams);
    const call: ServiceCall = { method, path, body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined };
    if (url.search) call.query = Object.fromEntries(url.searchParams);
    calls.push(call);
    if (holding) await new Promise<void>((resolve) => held.push(resolve));
    const route = routes[`${method} ${path}`];
    const { status = 200, body } = route ? route(call) : { status: 404, body: { success: false, error: { code: 'NOT_FOUND', message: 'Not found' } } };
    return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fetch);
  return {
    calls,
    queries,
    routes,
    hold: () => {
      holding = true;
    },
    release: () => {
      holding = false;
      held.splice(0).forEach((resolve) => resolve());
    },
    /** Lets the held request at `index` (in the order they were held) answer; the others stay held. */
    releaseAt: (index: number) => {
      const resolve = held[index];
      if (resolve) held[index] = () => {};
      resolve?.();
    },
  };
}

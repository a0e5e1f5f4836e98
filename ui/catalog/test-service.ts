// Test helper: a fake service behind the page's fetch that answers by method and path.
import { vi } from 'vitest';

export interface ServiceCall {
  method: string;
  path: string;
  body: unknown;
}

export type Answer = { status?: number; body: unknown };

export function ok(result: unknown): () => Answer {
  return () => ({ body: { success: true, result } });
}

export function fail(status: number, message: string): () => Answer {
  return () => ({ status, body: { success: false, error: { code: 'TEST', message } } });
}

/** Answers "METHOD /path" (without the API base); anything else is a 404. Answers can be held back, all or one by one (a route may answer with a promise). */
export function fakeService(routes: Record<string, () => Answer | Promise<Answer>>) {
  const calls: ServiceCall[] = [];
  const held: Array<() => void> = [];
  let holding = false;
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = new URL(String(input), 'http://app.test').pathname.replace(/^\/api/, '');
    const method = init?.method ?? 'GET';
    calls.push({ method, path, body: typeof init?.body === 'string' ? JSON.parse(init.body) : undefined });
    if (holding) await new Promise<void>((resolve) => held.push(resolve));
    const route = routes[`${method} ${path}`];
    const { status = 200, body } = route ? await route() : { status: 404, body: { success: false, error: { code: 'NOT_FOUND', message: 'Not found' } } };
    return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fetch);
  return {
    calls,
    routes,
    hold: () => {
      holding = true;
    },
    release: () => {
      holding = false;
      held.splice(0).forEach((resolve) => resolve());
    },
  };
}

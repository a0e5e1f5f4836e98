// Test helper: a fake `fetch` that records each request and answers from a handler.
import { vi } from 'vitest';

export interface SeenRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  credentials: RequestCredentials | undefined;
}

export type Handler = (request: SeenRequest) => Response | Promise<Response>;

export function jsonResponse(status: number, body: unknown): Response {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

export function envelope(result: unknown, metadata?: unknown): Response {
  return jsonResponse(200, metadata === undefined ? { success: true, result } : { success: true, result, metadata });
}

export function failure(status: number, code: string, message: string, details?: unknown): Response {
  return jsonResponse(status, { success: false, error: { code, message, details } });
}

/** Replaces the global fetch; returns the list of requests it saw. */
export function installFakeFetch(handler: Handler): SeenRequest[] {
  const seen: SeenRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      const headers: Record<string, string> = {};
      new Headers(init.headers).forEach((value, name) => {
        headers[name] = value;
      });
      let body: unknown = init.body ?? undefined;
      if (typeof body === 'string') {
        try {
          body = JSON.parse(body);
        } catch {
          // keep the text
        }
      }
      const request: SeenRequest = { url: String(input), method: init.method ?? 'GET', headers, body, credentials: init.credentials };
      seen.push(request);
      return handler(request);
    }),
  );
  return seen;
}

/** A promise with its resolver, for answers that arrive when the test says so. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

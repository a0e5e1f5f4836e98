import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, isUnreachable } from './api-error.ts';
import { errorText } from '../lib/store-data.ts';
import { buildUrl, csrfClearingCookie, logout, readCsrfToken, request, requestPaged, setEmailNotVerifiedHook } from './client.ts';
import { endpoints } from './endpoints.ts';
import { envelope, failure, installFakeFetch, jsonResponse } from './fake-fetch.ts';

function clearCookies() {
  for (const piece of document.cookie.split(';')) {
    const name = piece.split('=')[0]?.trim();
    if (name) document.cookie = `${name}=; Path=/; Max-Age=0`;
  }
}

beforeEach(() => clearCookies());
afterEach(() => {
  vi.unstubAllGlobals();
  setEmailNotVerifiedHook(null);
  clearCookies();
});

describe('URL building', () => {
  it.each([
    ['form-encodes a search text', '/search', { q: 'a b&c' }, '/api/search?q=a+b%26c'],
    ['keeps 0 and false', '/feed/home', { limit: 0, x: false }, '/api/feed/home?limit=0&x=false'],
    ['drops null and undefined, keeps the order', '/p', { a: null, b: 'x', c: undefined, d: 2 }, '/api/p?b=x&d=2'],
    ['adds no "?" for an all-null query', '/p', { a: null, b: undefined }, '/api/p'],
    ['puts a "/" in front of a bare path', 'session', undefined, '/api/session'],
    ['leaves an absolute URL alone', 'https://uploads.example/x', { a: 1 }, 'https://uploads.example/x?a=1'],
  ])('%s', (_name, path, query, expected) => {
    expect(buildUrl(path, query)).toBe(expected);
  });

  it('uses the API origin the host exposes when hosted', () => {
    vi.stubGlobal('__VELTO_HOSTED__', true);
    vi.stubGlobal('__VELTO_HOST__', { origins: { api: 'http://127.0.0.1:8787/' } });
    expect(buildUrl(endpoints.session.path)).toBe('http://127.0.0.1:8787/api/session');
  });
});

describe('path identifiers', () => {
  it.each([
    ['plain service id unchanged', endpoints.playlistDelete('pl_9a-Z'), '/playlists/pl_9a-Z/delete'],
    ['username with "/" and "?"', endpoints.userFollow('a/b?c'), '/users/a%2Fb%3Fc/follow'],
    ['playlist id that tries to climb and add a query', endpoints.playlistDelete('../../me/delete?'), '/playlists/..%2F..%2Fme%2Fdelete%3F/delete'],
    ['playlist id with a fragment', endpoints.playlist('x#frag'), '/playlists/x%23frag'],
    ['two identifiers', endpoints.playlistItemDelete('p1', 'i/2'), '/playlists/p1/items/i%2F2/delete'],
  ])('%s', (_name, endpoint, path) => {
    expect(endpoint.path).toBe(path);
    expect(new URL(buildUrl(endpoint.path), 'http://x').pathname).toBe(`/api${path}`);
  });

  it.each(['..', '.', ''])('refuses the identifier %j without sending anything', async (id) => {
    const seen = installFakeFetch(() => envelope(null));
    await expect(request(endpoints.playlistDelete(id))).rejects.toThrow('Invalid identifier');
    expect(seen).toHaveLength(0);
  });

  it('every endpoint of the table is a method and an absolute path', () => {
    for (const [key, value] of Object.entries(endpoints)) {
      const endpoint = typeof value === 'function' ? (value as (a: string, b: string) => typeof endpoints.me)('a', 'b') : value;
      expect(['GET', 'POST', 'PATCH'], key).toContain(endpoint.method);
      expect(endpoint.path, key).toMatch(/^\/[a-z_/.-]+$/i);
    }
  });
});

describe('headers', () => {
  it.each([
    ['GET with the cookie carries no token', true, () => request(endpoints.me), undefined, undefined],
    ['POST with the cookie carries it', true, () => request(endpoints.postLike('p1')), 'tok en', undefined],
    ['POST without the cookie carries none', false, () => request(endpoints.postLike('p1')), undefined, undefined],
    ['PATCH with a body carries the token and a content type', true, () => request(endpoints.meAvatar, { body: { a: 1 } }), 'tok en', 'application/json'],
  ])('%s', async (_name, withCookie, call, token, contentType) => {
    if (withCookie) document.cookie = 'csrfToken=tok%20en; Path=/';
    const seen = installFakeFetch(() => envelope(null));
    await call();
    const [req] = seen;
    expect(req?.headers['x-requested-via']).toBe('veltowebapp');
    expect(req?.headers['x-csrf-token']).toBe(token);
    expect(req?.headers['content-type']).toBe(contentType);
    expect(req?.credentials).toBe('include');
  });

  it('uses the endpoint method and sends the body as JSON', async () => {
    const seen = installFakeFetch(() => envelope(null));
    await request(endpoints.loginEmailWeb, { body: { email: 'a@b', password: 'p' } });
    expect(seen[0]).toMatchObject({ url: '/api/login/email/web', method: 'POST', body: { email: 'a@b', password: 'p' } });
  });

  it.each([
    ['first matching piece, percent-decoded', 'a=1; csrfToken=x%3Dy; csrfToken=z', 'x=y'],
    ['an empty value counts as absent', 'csrfToken=; b=2', null],
    ['a longer name does not match', 'csrfTokenOld=1', null],
  ])('reads the token: %s', (_name, cookie, expected) => {
    expect(readCsrfToken(cookie)).toBe(expected);
  });
});

describe('reading answers', () => {
  it.each([
    ['unwraps the envelope', () => envelope({ user: 1 }), { user: 1 }],
    ['204 without a body gives null', () => new Response(null, { status: 204 }), null],
    ['a bare object passes through whole', () => jsonResponse(200, { items: [1] }), { items: [1] }],
    ['non-JSON on a success gives null', () => new Response('<html>', { status: 200 }), null],
  ])('%s', async (_name, answer, expected) => {
    installFakeFetch(answer);
    await expect(request('/x')).resolves.toEqual(expected);
  });

  it('raw returns the body untouched', async () => {
    installFakeFetch(() => envelope([1], { pagination: { nextCursor: 'c', hasMore: true } }));
    await expect(request('/x', { raw: true })).resolves.toEqual({ success: true, result: [1], metadata: { pagination: { nextCursor: 'c', hasMore: true } } });
  });

  it.each([
    ['envelope message', () => failure(409, 'TAKEN', 'Username taken', { field: 'username' }), 'Username taken', 409, 'TAKEN', { field: 'username' }],
    ['text error member', () => jsonResponse(500, { error: 'boom' }), 'boom', 500, undefined, undefined],
    ['error object without a message', () => jsonResponse(429, { success: false, error: { code: 'SLOW_DOWN' } }), 'Request failed (429)', 429, 'SLOW_DOWN', undefined],
    ['no usable body', () => new Response('bad request', { status: 400 }), 'Request failed (400)', 400, undefined, undefined],
    ['success false on a 200', () => jsonResponse(200, { success: false, error: { code: 'NOPE', message: '' } }), 'Request failed', 200, 'NOPE', undefined],
  ])('raises ApiError for %s', async (_name, answer, message, status, code, details) => {
    installFakeFetch(answer);
    const error = await request('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', message, status, code, details });
  });

  it.each([
    ["the dev server proxy's empty 502", () => new Response('', { status: 502 })],
    ["a gateway's own page on a 504", () => new Response('<h1>Gateway Timeout</h1>', { status: 504 })],
    ['a 500 that is not JSON', () => new Response('oops', { status: 500 })],
  ])('treats %s as an unreachable service: a plain error, so screens show their own text', async (_name, answer) => {
    installFakeFetch(answer);
    const error = await request('/x').catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(isUnreachable(error)).toBe(true);
    expect(errorText(error, 'Couldnt load discover')).toBe('Couldnt load discover');
  });

  it('passes a transport failure on as a plain error', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    const error = await request('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(error).not.toBeInstanceOf(ApiError);
  });

  it('paged answers carry the pagination metadata, or null', async () => {
    installFakeFetch((req) =>
      req.url.includes('feed') ? envelope({ items: [] }, { pagination: { nextCursor: 'n2', hasMore: true } }) : jsonResponse(200, { items: [2] }),
    );
    await expect(requestPaged(endpoints.feedHome, { query: { limit: 8 } })).resolves.toEqual({
      result: { items: [] },
      pagination: { nextCursor: 'n2', hasMore: true },
    });
    await expect(requestPaged('/bare')).resolves.toEqual({ result: { items: [2] }, pagination: null });
  });
});

describe('email not verified', () => {
  it.each([
    ['a 403 status', () => failure(403, 'EMAIL_NOT_VERIFIED', 'Verify first'), 1],
    ['success false with the code', () => jsonResponse(403, { success: false, error: { code: 'EMAIL_NOT_VERIFIED' } }), 1],
    ['another 403 code', () => failure(403, 'FORBIDDEN', 'No'), 0],
    ['the code on another status', () => failure(400, 'EMAIL_NOT_VERIFIED', 'No'), 0],
  ])('%s runs the hook %i time(s) and still raises', async (_name, answer, calls) => {
    const hook = vi.fn();
    setEmailNotVerifiedHook(hook);
    installFakeFetch(answer);
    await expect(request(endpoints.me)).rejects.toBeInstanceOf(ApiError);
    expect(hook).toHaveBeenCalledTimes(calls);
  });

  it('runs the hook before the caller sees the error', async () => {
    const order: string[] = [];
    setEmailNotVerifiedHook(() => order.push('hook'));
    installFakeFetch(() => failure(403, 'EMAIL_NOT_VERIFIED', 'Verify first'));
    await requestPaged(endpoints.myPosts).catch(() => order.push('caught'));
    expect(order).toEqual(['hook', 'caught']);
  });
});

describe('logout', () => {
  it.each([
    ['succeeds', () => jsonResponse(200, { success: true })],
    ['is refused', () => failure(500, 'DOWN', 'Down')],
  ])('clears the anti-forgery cookie when the call %s', async (name, answer) => {
    document.cookie = 'csrfToken=abc; Path=/';
    const seen = installFakeFetch(answer);
    const outcome = await logout().then(
      () => 'ok',
      (e: unknown) => e,
    );
    expect(seen[0]).toMatchObject({ url: '/api/logout', method: 'POST', headers: { 'x-csrf-token': 'abc' } });
    expect(readCsrfToken()).toBeNull();
    if (name === 'succeeds') expect(outcome).toBe('ok');
    else expect(outcome).toBeInstanceOf(ApiError);
  });
});

describe('clearing the anti-forgery cookie', () => {
  it.each([
    ['http:', 'localhost', 'csrfToken=; Path=/; Max-Age=0; SameSite=Lax'],
    ['https:', 'app.veltomusic.com', 'csrfToken=; Path=/; Max-Age=0; SameSite=Lax; Secure; Domain=.veltomusic.com'],
    ['https:', 'veltomusic.com', 'csrfToken=; Path=/; Max-Age=0; SameSite=Lax; Secure; Domain=.veltomusic.com'],
    ['https:', 'veltomusic.com.example.net', 'csrfToken=; Path=/; Max-Age=0; SameSite=Lax; Secure'],
    ['velto:', 'localhost', 'csrfToken=; Path=/; Max-Age=0; SameSite=Lax'],
  ])('%s//%s writes %s', (protocol, hostname, expected) => {
    expect(csrfClearingCookie({ protocol, hostname })).toBe(expected);
  });
});

describe('hosted transport', () => {
  it('loads the bridge once and sends every request through it', async () => {
    vi.resetModules();
    const bridgeFetch = vi.fn(async () => envelope({ ok: true }));
    vi.doMock('../bridge/dist-js.ts', () => ({ bridgeFetch }));
    const pageFetch = vi.fn();
    vi.stubGlobal('fetch', pageFetch);
    vi.stubGlobal('__VELTO_HOSTED__', true);
    vi.stubGlobal('__VELTO_HOST__', { origins: { api: 'http://127.0.0.1:8787' } });
    const client = await import('./client.ts');
    await client.request(endpoints.session);
    await client.request(endpoints.me);
    expect(pageFetch).not.toHaveBeenCalled();
    expect(bridgeFetch).toHaveBeenCalledTimes(2);
    expect(bridgeFetch).toHaveBeenCalledWith('http://127.0.0.1:8787/api/me', expect.objectContaining({ method: 'GET', credentials: 'include' }));
    vi.doUnmock('../bridge/dist-js.ts');
  });
});

import { ApiError } from './api-error.ts';
import { endpoints, type Endpoint, type Method } from './endpoints.ts';
import { apiBase, transportFetch } from './transport.ts';
import { PUBLIC_SITE_ORIGIN } from '../meta/origins.ts';
import { isRecord as isObject } from '../lib/record.ts';

export type QueryValue = string | number | boolean | null | undefined;

export interface RequestOptions {
  /** Defaults to the endpoint's own method, or "GET" for a plain path. */
  method?: Method;
  /** Entries whose value is null or undefined are left out. */
  query?: Record<string, QueryValue>;
  /** Sent as JSON; when undefined no body and no content type are sent. */
  body?: unknown;
  /** Return the parsed body unchanged instead of unwrapping the envelope. */
  raw?: boolean;
}

export interface Pagination {
  nextCursor: string | null;
  hasMore: boolean;
}

export interface Paged<T> {
  result: T;
  pagination: Pagination | null;
}

export type Target = string | Endpoint;

const CSRF_COOKIE = 'csrfToken';
const REQUESTED_VIA = 'veltowebapp';

// ---------------------------------------------------------------------------------------------
// Email-not-verified hook

let emailNotVerifiedHook: (() => void) | null = null;

export function setEmailNotVerifiedHook(hook: (() => void) | null | undefined): void {
  emailNotVerifiedHook = hook ?? null;
}

function checkEmailNotVerified(status: number, code: string | undefined): void {
  if (status === 403 && code === 'EMAIL_NOT_VERIFIED' && emailNotVerifiedHook) emailNotVerifiedHook();
}

// ---------------------------------------------------------------------------------------------
// Anti-forgery cookie

export function readCsrfToken(cookieText: string = readDocumentCookie()): string | null {
  const prefix = `${CSRF_COOKIE}=`;
  for (const piece of cookieText.split(';')) {
    const trimmed = piece.trim();
    if (!trimmed.startsWith(prefix)) continue;
    const raw = trimmed.slice(prefix.length);
    let value: string;
    try {
      value = decodeURIComponent(raw);
    } catch {
      value = raw;
    }
    return value === '' ? null : value;
  }
  return null;
}

function readDocumentCookie(): string {
  try {
    return typeof document === 'undefined' ? '' : document.cookie;
  } catch {
    return '';
  }
}

/** Domain whose subdomains share the anti-forgery cookie: the public site's host (veltomusic.com). */
function publicWebDomain(): string {
  try {
    return new URL(PUBLIC_SITE_ORIGIN).hostname.replace(/^www\./, '');
  } catch {
    return 'veltomusic.com';
  }
}

export function csrfClearingCookie(location: { protocol: string; hostname: string }): string {
  const parts = [`${CSRF_COOKIE}=`, 'Path=/', 'Max-Age=0', 'SameSite=Lax'];
  if (location.protocol === 'https:') parts.push('Secure');
  const domain = publicWebDomain();
  const host = location.hostname.toLowerCase();
  if (host === domain || host.endsWith(`.${domain}`)) parts.push(`Domain=.${domain}`);
  return parts.join('; ');
}

// ---------------------------------------------------------------------------------------------
// Building the request

export function buildUrl(path: string, query?: Record<string, QueryValue>): string {
  let url: string;
  if (path.startsWith('http')) {
    url = path;
  } else {
    url = apiBase().replace(/\/+$/, '') + (path.startsWith('/') ? path : `/${path}`);
  }
  if (query) {
    const params = new URLSearchParams();
    for (const [name, value] of Object.entries(query)) {
      if (value === null || value === undefined) continue;
      params.append(name, String(value));
    }
    const text = params.toString();
    if (text) url += `?${text}`;
  }
  return url;
}

export function buildHeaders(method: Method, hasBody: boolean, csrfToken: string | null): Record<string, string> {
  const headers: Record<string, string> = { 'x-requested-via': REQUESTED_VIA };
  if (hasBody) headers['Content-Type'] = 'application/json';
  if (method !== 'GET' && csrfToken) headers['x-csrf-token'] = csrfToken;
  return headers;
}

interface Answer {
  status: number;
  ok: boolean;
  body: unknown;
}

async function send(target: Target, options: RequestOptions): Promise<Answer> {
  const endpoint: Endpoint = typeof target === 'string' ? { method: 'GET', path: target } : target;
  if (endpoint.invalid) throw new Error(endpoint.invalid);
  const method = options.method ?? endpoint.method;
  const hasBody = options.body !== undefined;
  const init: RequestInit = {
    method,
    headers: buildHeaders(method, hasBody, readCsrfToken()),
    credentials: 'include',
  };
  if (hasBody) init.body = JSON.stringify(options.body);
  const response = await transportFetch(buildUrl(endpoint.path, options.query), init);
  return { status: response.status, ok: response.ok, body: await readBody(response) };
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (!text) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading the answer

interface EnvelopeError {
  code: string | undefined;
  message: string | undefined;
  details: unknown;
}

function envelopeError(body: unknown): EnvelopeError {
  const error = isObject(body) ? body.error : undefined;
  if (!isObject(error)) return { code: undefined, message: undefined, details: undefined };
  return {
    code: typeof error.code === 'string' ? error.code : undefined,
    message: typeof error.message === 'string' && error.message !== '' ? error.message : undefined,
    details: error.details,
  };
}

/**
 * A failed status: the envelope's message, else a text `error`, else "Request failed (<status>)".
 * A server error without the service's envelope came from a gateway in front of it (the dev server's
 * proxy answers an empty 502 while the service is stopped): that is the service being unreachable, a
 * plain error like a failed connection, so screens show their own text and not the gateway's status.
 */
function failedStatus(answer: Answer): Error {
  const { code, message, details } = envelopeError(answer.body);
  const textError = isObject(answer.body) && typeof answer.body.error === 'string' && answer.body.error !== '' ? answer.body.error : undefined;
  const enveloped = isObject(answer.body) && ('success' in answer.body || 'error' in answer.body);
  if (!enveloped && answer.status >= 500) return new Error(`Couldnt reach the service (${answer.status})`);
  checkEmailNotVerified(answer.status, code);
  return new ApiError(message ?? textError ?? `Request failed (${answer.status})`, answer.status, code, details);
}

/** A successful status whose envelope reports `success` false. */
function failedEnvelope(answer: Answer): ApiError {
  const { code, message, details } = envelopeError(answer.body);
  checkEmailNotVerified(answer.status, code);
  return new ApiError(message ?? 'Request failed', answer.status, code, details);
}

function readPagination(body: Record<string, unknown>): Pagination | null {
  const metadata = body.metadata;
  if (!isObject(metadata) || !isObject(metadata.pagination)) return null;
  const { nextCursor, hasMore } = metadata.pagination;
  return {
    nextCursor: typeof nextCursor === 'string' ? nextCursor : null,
    hasMore: hasMore === true,
  };
}

// ---------------------------------------------------------------------------------------------
// Operations

/** The result of an answer with its pagination (null when absent); a failed answer throws its ApiError. */
function unwrap(answer: Answer): Paged<unknown> {
  if (!answer.ok) throw failedStatus(answer);
  const body = answer.body;
  if (isObject(body) && 'success' in body) {
    if (body.success === false) throw failedEnvelope(answer);
    return { result: body.result, pagination: readPagination(body) };
  }
  return { result: body, pagination: null };
}

/** Sends one request and unwraps the envelope (or returns the raw body when `raw` is set). */
export async function request<T = unknown>(target: Target, options: RequestOptions = {}): Promise<T> {
  const answer = await send(target, options);
  if (options.raw) {
    if (!answer.ok) throw failedStatus(answer);
    return answer.body as T;
  }
  return unwrap(answer).result as T;
}

/** Like `request`, and also returns the pagination metadata of the answer (null when absent). */
export async function requestPaged<T = unknown>(target: Target, options: Omit<RequestOptions, 'raw'> = {}): Promise<Paged<T>> {
  return unwrap(await send(target, options)) as Paged<T>;
}

/** Ends the service session, then always clears the anti-forgery cookie; a failure still reaches the caller. */
export async function logout(): Promise<void> {
  try {
    await request(endpoints.logout, { raw: true });
  } finally {
    clearCsrfCookie();
  }
}

function clearCsrfCookie(): void {
  if (typeof document === 'undefined') return;
  try {
    document.cookie = csrfClearingCookie(window.location);
  } catch {
    // A document without cookies has nothing to clear.
  }
}

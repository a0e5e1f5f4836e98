/**
 * Guest side of the host's HTTP bridge. Loaded on demand, only inside the desktop host.
 *
 * `bridgeFetch` takes the arguments of `fetch` and gives back an ordinary `Response`; the request
 * itself is performed by the host through its command channel (the operations in
 * `operations.json`, a table the host's build reads too). One call opens and sends the request and
 * answers with the head and, when it fits one chunk, the whole body; larger bodies are read chunk
 * by chunk while the reader wants them. A large request body goes the other way in pieces.
 */

import operations from './operations.json';

export interface BridgeProxy {
  url: string;
}

export interface BridgeRequestInit extends RequestInit {
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: BridgeProxy;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
  /** Body bytes that arrived with the head (the host sends them when asked with `early`). */
  body?: Uint8Array;
  /** True when `body` is the whole body: the body id is already released. */
  end?: boolean;
}

interface HostChannel {
  invoke(op: string, args?: unknown): Promise<unknown>;
}

const CANCELLED = 'Request cancelled';
/** The page's names for requests on their way, so that an abort can reach one before its head. */
let nextTag = 1;
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const END_OF_BODY = 1;
/**
 * A request body larger than this goes to the host in pieces of this size, one call each: the web
 * view passes a call's body on as one block, and the window waits while it does.
 */
export const BODY_PIECE = 1024 * 1024;

function hostChannel(): HostChannel {
  const host = (globalThis as { __VELTO_HOST__?: HostChannel }).__VELTO_HOST__;
  if (!host || typeof host.invoke !== 'function') throw new Error('The desktop host is not available');
  return host;
}

function cancelled(): Error {
  return new Error(CANCELLED);
}

/** The headers given in the options, in their order, with every value as text. */
function explicitHeaders(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map((pair) => [String(pair[0]), String(pair[1])]);
  return Object.entries(headers as Record<string, unknown>).map(([name, value]) => [name, String(value)]);
}

function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') return new Uint8Array(value as ArrayBuffer);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new Error('The host sent a malformed body chunk');
}

interface BodyState {
  finished: boolean;
}

interface UnreadBody {
  host: HostChannel;
  rid: number;
  state: BodyState;
}

function cancelBody(host: HostChannel, rid: number): void {
  void host.invoke(operations.cancelBody, { rid }).catch(() => undefined);
}

/**
 * A response dropped before its body was read to the end would keep the host's transfer paused
 * (its buffer full) until the document goes: once the page can no longer reach the body stream,
 * the host is told to release it.
 */
const unreadBodies =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry<UnreadBody>(({ host, rid, state }) => {
        if (state.finished) return;
        state.finished = true;
        cancelBody(host, rid);
      })
    : null;

/** Rejects with "Request cancelled" as soon as the signal fires. */
function untilAborted<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return work;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(cancelled());
    if (signal.aborted) return onAbort();
    signal.addEventListener('abort', onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', onAbort);
        reject(signal.aborted ? cancelled() : error);
      },
    );
  });
}

function responseHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A header the page cannot represent is left out rather than failing the response.
    }
  }
  return headers;
}

/** Gives a response (and every copy of it) the head's URL and, if needed, its status. */
function fixToHead(response: Response, head: ResponseHead, requestUrl: string): Response {
  const constructible = head.status >= 200 && head.status <= 599;
  Object.defineProperty(response, 'url', { value: head.url, enumerable: true });
  Object.defineProperty(response, 'redirected', { value: head.url !== requestUrl, enumerable: true });
  if (!constructible) {
    Object.defineProperty(response, 'status', { value: head.status, enumerable: true });
    Object.defineProperty(response, 'ok', { value: false, enumerable: true });
  }
  const clone = response.clone.bind(response);
  Object.defineProperty(response, 'clone', { value: () => fixToHead(clone(), head, requestUrl) });
  return response;
}

function bodyStream(host: HostChannel, head: ResponseHead, signal: AbortSignal | undefined): ReadableStream<Uint8Array> {
  const rid = head.rid;
  let early: Uint8Array | null = head.body && head.body.length > 0 ? asBytes(head.body) : null;
  // Shared with the finalizer, so it must not reach the stream itself.
  const state: BodyState = { finished: false };
  let onAbort: (() => void) | null = null;
  const settle = () => {
    state.finished = true;
    unreadBodies?.unregister(state);
    if (onAbort) signal?.removeEventListener('abort', onAbort);
  };
  const release = () => {
    if (state.finished) return;
    settle();
    cancelBody(host, rid);
  };
  // At most one read is on its way; a read that is no longer wanted fails quietly.
  let ahead: Promise<unknown> | null = null;
  const readNext = () => {
    const read = host.invoke(operations.readBody, { rid });
    read.catch(() => undefined);
    return read;
  };
  // The body has ended: the host has released it already.
  const finish = (controller: ReadableStreamDefaultController<Uint8Array>) => {
    settle();
    controller.close();
  };
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      if (!signal) return;
      onAbort = () => {
        if (state.finished) return;
        controller.error(cancelled());
        release();
      };
      signal.addEventListener('abort', onAbort, { once: true });
    },
    async pull(controller) {
      if (early) {
        controller.enqueue(early);
        early = null;
        if (head.end) finish(controller);
        else ahead = readNext();
        return;
      }
      if (head.end) return finish(controller);
      for (;;) {
        const next = ahead ?? readNext();
        ahead = null;
        let chunk: Uint8Array;
        try {
          chunk = asBytes(await next);
        } catch (error) {
          if (!state.finished) {
            controller.error(error);
            release();
          }
          return;
        }
        if (state.finished) return;
        if (chunk.length === 0) {
          controller.error(new Error('The host sent a malformed body chunk'));
          release();
          return;
        }
        if (chunk[chunk.length - 1] === END_OF_BODY) return finish(controller);
        if (chunk.length > 1) {
          controller.enqueue(chunk.subarray(0, chunk.length - 1));
          // Once reading has begun, the next chunk is asked for while this one is consumed.
          ahead = readNext();
          return;
        }
      }
    },
    cancel() {
      release();
    },
  },
  // Nothing is asked of the host until the reader wants it.
  { highWaterMark: 0 });
  if (!head.end) unreadBodies?.register(stream, { host, rid, state }, state);
  return stream;
}

/** Hands a large body to an opened request piece by piece, then sends it; the answer is the head. */
async function sendInPieces(host: HostChannel, rid: number, data: Uint8Array, signal: AbortSignal | undefined): Promise<ResponseHead> {
  for (let at = 0; at < data.byteLength; at += BODY_PIECE) {
    if (signal?.aborted) throw cancelled();
    await host.invoke(operations.appendBody, { rid, data: data.subarray(at, at + BODY_PIECE) });
  }
  if (signal?.aborted) throw cancelled();
  return (await host.invoke(operations.send, { rid, early: true })) as ResponseHead;
}

export async function bridgeFetch(input: RequestInfo | URL, init?: BridgeRequestInit): Promise<Response> {
  const { maxRedirections, connectTimeout, proxy, signal: initSignal, ...options } = init ?? {};
  const signal = initSignal ?? (input instanceof Request ? input.signal : undefined) ?? undefined;
  if (signal?.aborted) throw cancelled();
  const host = hostChannel();

  const request = new Request(input, options);
  const buffer = await request.arrayBuffer();
  const data = buffer.byteLength > 0 ? new Uint8Array(buffer) : null;

  const headers = explicitHeaders(options.headers);
  const named = new Set(headers.map(([name]) => name.toLowerCase()));
  for (const [name, value] of request.headers) {
    if (!named.has(name.toLowerCase())) headers.push([name, value]);
  }
  if (signal?.aborted) throw cancelled();

  const description = {
    method: request.method.toUpperCase(),
    url: request.url,
    headers,
    maxRedirections,
    connectTimeout,
    proxy,
  };
  let cancelRequest: () => void;
  let sent: Promise<ResponseHead>;
  if (data && data.byteLength > BODY_PIECE) {
    // Opened first, then given its body piece by piece and sent; an abort reaches it by its id.
    const opened = host.invoke(operations.open, { ...description, data: null, bodySize: data.byteLength }) as Promise<number>;
    let rid: number;
    try {
      rid = await untilAborted(opened, signal);
    } catch (error) {
      if (signal?.aborted) opened.then((late) => host.invoke(operations.cancel, { rid: late }), () => undefined).catch(() => undefined);
      throw error;
    }
    cancelRequest = () => void host.invoke(operations.cancel, { rid }).catch(() => undefined);
    signal?.addEventListener('abort', cancelRequest, { once: true });
    sent = sendInPieces(host, rid, data, signal);
  } else {
    // One call opens the request, sends it and answers with the head (and a body that fits one
    // chunk). Until the head is here, an abort reaches the request through its tag.
    const tag = nextTag++;
    cancelRequest = () => void host.invoke(operations.cancel, { tag }).catch(() => undefined);
    signal?.addEventListener('abort', cancelRequest, { once: true });
    sent = host.invoke(operations.open, { ...description, data, send: true, tag }) as Promise<ResponseHead>;
  }
  let head: ResponseHead;
  try {
    head = await untilAborted(sent, signal);
  } catch (error) {
    // A head that still arrives after the abort is not wanted: its body is released.
    if (signal?.aborted) sent.then((late) => !late.end && cancelBody(host, late.rid), () => undefined);
    throw error;
  } finally {
    signal?.removeEventListener('abort', cancelRequest);
  }

  let body: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY_STATUSES.has(head.status)) {
    if (!head.end) cancelBody(host, head.rid);
  } else {
    body = bodyStream(host, head, signal);
  }
  const constructible = head.status >= 200 && head.status <= 599;
  const responseInit = {
    status: constructible ? head.status : 200,
    statusText: head.statusText,
    headers: responseHeaders(head.headers),
  };
  let response: Response;
  try {
    response = new Response(body, responseInit);
  } catch {
    response = new Response(body, { ...responseInit, statusText: '' });
  }
  return fixToHead(response, head, request.url);
}

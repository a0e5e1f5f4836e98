/**
 * Guest side of the host's HTTP bridge. Loaded on demand, only inside the desktop host.
 *
 * `bridgeFetch` takes the arguments of `fetch` and gives back an ordinary `Response`; the request
 * itself is performed by the host through its command channel (`bridgeOpen`, `bridgeSend`,
 * `bridgeReadBody`, `bridgeCancel`, `bridgeCancelBody`).
 */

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
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);
const END_OF_BODY = 1;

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
  let finished = false;
  let onAbort: (() => void) | null = null;
  const release = () => {
    if (finished) return;
    finished = true;
    if (onAbort) signal?.removeEventListener('abort', onAbort);
    void host.invoke('bridgeCancelBody', { rid }).catch(() => undefined);
  };
  // At most one read is on its way; a read that is no longer wanted fails quietly.
  let ahead: Promise<unknown> | null = null;
  const readNext = () => {
    const read = host.invoke('bridgeReadBody', { rid });
    read.catch(() => undefined);
    return read;
  };
  // The body has ended: the host has released it already.
  const finish = (controller: ReadableStreamDefaultController<Uint8Array>) => {
    finished = true;
    if (onAbort) signal?.removeEventListener('abort', onAbort);
    controller.close();
  };
  return new ReadableStream<Uint8Array>({
    start(controller) {
      if (!signal) return;
      onAbort = () => {
        if (finished) return;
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
          if (!finished) {
            controller.error(error);
            release();
          }
          return;
        }
        if (finished) return;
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

  const rid = (await host.invoke('bridgeOpen', {
    method: request.method.toUpperCase(),
    url: request.url,
    headers,
    data,
    maxRedirections,
    connectTimeout,
    proxy,
  })) as number;
  const cancelRequest = () => void host.invoke('bridgeCancel', { rid }).catch(() => undefined);
  if (signal?.aborted) {
    cancelRequest();
    throw cancelled();
  }
  signal?.addEventListener('abort', cancelRequest, { once: true });

  // `early` asks the host to send the body bytes that came with the head along with it, which
  // saves a round trip for every small answer.
  const head = (await untilAborted(host.invoke('bridgeSend', { rid, early: true }), signal)) as ResponseHead;

  let body: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY_STATUSES.has(head.status)) {
    if (!head.end) void host.invoke('bridgeCancelBody', { rid: head.rid }).catch(() => undefined);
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

/**
 * The desktop host's document-start script. Not part of the UI bundle: the host's build turns this
 * file into one script (esbuild, see CMakeLists.txt) and runs it in every top-level document before
 * the UI's first statement, with a constant `hostConfig` in scope. It sets the hosted flag and
 * exposes the command channel as `__VELTO_HOST__`.
 *
 * Calls travel as same-origin POSTs to a reserved path of the asset origin: a 4-byte length, the
 * JSON arguments, then the bytes of the one binary argument (a request body) untouched. Answers are
 * JSON, raw bytes (application/octet-stream) for body chunks, or a frame like the calls' for JSON
 * with bytes; a failed call has an error status and {"error": text}.
 */

export interface HostScriptConfig {
  origins: { api: string; storage: string; streaming: string };
  ipcPrefix: string;
  documentHeader: string;
  frameType: string;
  /** The most bytes one call may carry; the host refuses more (a larger body goes in pieces). */
  maxCallBytes?: number;
}

export interface HostChannel {
  readonly origins: Readonly<HostScriptConfig['origins']>;
  invoke(op: string, args?: unknown): Promise<unknown>;
}

declare const hostConfig: HostScriptConfig | undefined;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function asBytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  return null;
}

/** The host's refusal of a call that carries more than `max` bytes, in its words. */
export function callTooLarge(max: number): Error {
  return new Error(`call too large: one call carries at most ${Math.floor(max / 1048576)} MiB; send a larger body in pieces`);
}

/**
 * The call's frame: the binary argument (at most one) leaves the JSON and follows it as bytes. A
 * binary argument over `maxBytes` is refused here, before the web view hands anything over.
 */
export function encodeCall(args: unknown, maxBytes = Infinity): Uint8Array {
  let json: unknown = args === undefined ? null : args;
  let bytes: Uint8Array | null = null;
  if (json !== null && typeof json === 'object' && !Array.isArray(json)) {
    const fields = json as Record<string, unknown>;
    for (const key of Object.keys(fields)) {
      const b = asBytes(fields[key]);
      if (b === null) continue;
      if (bytes !== null) throw new Error('only one binary argument per call');
      if (b.byteLength > maxBytes) throw callTooLarge(maxBytes);
      bytes = b;
      json = { ...(json as Record<string, unknown>), [key]: { $bytes: b.byteLength } };
    }
  }
  const text = encoder.encode(JSON.stringify(json));
  const frame = new Uint8Array(4 + text.byteLength + (bytes ? bytes.byteLength : 0));
  new DataView(frame.buffer).setUint32(0, text.byteLength, true);
  frame.set(text, 4);
  if (bytes) frame.set(bytes, 4 + text.byteLength);
  return frame;
}

/** JSON with one field's place marked {"$bytes": n}; that field gets the bytes after the JSON. */
export function decodeFrame(all: Uint8Array): Record<string, unknown> {
  const size = new DataView(all.buffer, all.byteOffset, all.byteLength).getUint32(0, true);
  const value = JSON.parse(decoder.decode(all.subarray(4, 4 + size))) as Record<string, unknown>;
  for (const key of Object.keys(value)) {
    const v = value[key];
    if (v !== null && typeof v === 'object' && typeof (v as { $bytes?: unknown }).$bytes === 'number') {
      value[key] = all.subarray(4 + size);
    }
  }
  return value;
}

function newDocumentToken(): string {
  if (globalThis.crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
}

export function createHostChannel(config: HostScriptConfig, nativeFetch: typeof fetch, base: string): HostChannel {
  const ipcBase = base + config.ipcPrefix;
  const documentToken = newDocumentToken();
  async function invoke(op: string, args?: unknown): Promise<unknown> {
    const frame = encodeCall(args, config.maxCallBytes);
    let res: Response;
    try {
      res = await nativeFetch(ipcBase + encodeURIComponent(String(op)), {
        method: 'POST',
        body: frame.buffer as ArrayBuffer,
        headers: { [config.documentHeader]: documentToken },
        cache: 'no-store',
      });
    } catch (e) {
      throw new Error('host call failed: ' + (e instanceof Error ? e.message : String(e)));
    }
    if (!res.ok) {
      let message: unknown = null;
      try {
        message = ((await res.json()) as { error?: unknown }).error;
      } catch {
        // not JSON
      }
      throw new Error(typeof message === 'string' ? message : `host call failed (${res.status})`);
    }
    const type = res.headers.get('content-type') ?? '';
    if (type.startsWith('application/octet-stream')) return new Uint8Array(await res.arrayBuffer());
    if (type.startsWith(config.frameType)) return decodeFrame(new Uint8Array(await res.arrayBuffer()));
    return res.json();
  }
  return Object.freeze({ origins: Object.freeze({ ...config.origins }), invoke });
}

function install(config: HostScriptConfig): void {
  const host = createHostChannel(config, globalThis.fetch.bind(globalThis), location.origin);
  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(globalThis, '__VELTO_HOSTED__', { value: true, ...fixed });
  Object.defineProperty(globalThis, '__VELTO_HOST__', { value: host, ...fixed });
}

if (typeof hostConfig !== 'undefined' && hostConfig) install(hostConfig);

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Blob as NodeBlob } from 'node:buffer';
import { BODY_PIECE, bridgeFetch } from './dist-js.ts';

type Handler = (args: Record<string, unknown>) => unknown;

/** A stand-in for the host's command channel that records every call. */
class FakeHost {
  calls: { op: string; args: Record<string, unknown> }[] = [];
  handlers: Record<string, Handler> = {};

  invoke = async (op: string, args?: unknown): Promise<unknown> => {
    const a = (args ?? {}) as Record<string, unknown>;
    this.calls.push({ op, args: a });
    const handler = this.handlers[op];
    if (!handler) throw new Error(`unexpected call ${op}`);
    return handler(a);
  };

  ops(): string[] {
    return this.calls.map((c) => c.op);
  }

  args(op: string): Record<string, unknown> {
    const call = this.calls.find((c) => c.op === op);
    if (!call) throw new Error(`no ${op} call`);
    return call.args;
  }
}

const chunk = (text: string, marker = 0) => new Uint8Array([...new TextEncoder().encode(text), marker]);
const END = new Uint8Array([1]);
const bytesOf = (value: unknown) => Array.from(value as Uint8Array);
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function answering(host: FakeHost, head: Partial<{ status: number; statusText: string; url: string; headers: [string, string][] }>, chunks: Uint8Array[] = [END]) {
  host.handlers.bridgeOpen = () => ({ status: 200, statusText: 'OK', url: 'https://api.test/x', headers: [], rid: 8, ...head });
  const queue = [...chunks];
  host.handlers.bridgeReadBody = () => queue.shift() ?? END;
  host.handlers.bridgeCancel = () => null;
  host.handlers.bridgeCancelBody = () => null;
}

let host: FakeHost;

beforeEach(() => {
  host = new FakeHost();
  (globalThis as { __VELTO_HOST__?: unknown }).__VELTO_HOST__ = { origins: {}, invoke: host.invoke };
});

afterEach(() => {
  delete (globalThis as { __VELTO_HOST__?: unknown }).__VELTO_HOST__;
});

describe('bridgeFetch request', () => {
  it('puts explicit headers first, then the ones the request added, all as text', async () => {
    answering(host, {});
    await bridgeFetch('https://api.test/api/posts', {
      method: 'post',
      headers: { 'x-requested-via': 'velto', 'x-count': 3 as unknown as string },
      body: '{"a":1}',
    });
    const args = host.args('bridgeOpen');
    expect(args.method).toBe('POST');
    expect(args.url).toBe('https://api.test/api/posts');
    expect(args.headers).toEqual([
      ['x-requested-via', 'velto'],
      ['x-count', '3'],
      ['content-type', 'text/plain;charset=UTF-8'],
    ]);
    expect(bytesOf(args.data)).toEqual([...new TextEncoder().encode('{"a":1}')]);
  });

  it('keeps an explicit content type instead of the added one', async () => {
    answering(host, {});
    await bridgeFetch('https://api.test/u', { method: 'PUT', headers: [['Content-Type', 'image/jpeg']], body: new Uint8Array([1, 2]) });
    expect(host.args('bridgeOpen').headers).toEqual([['Content-Type', 'image/jpeg']]);
    expect(bytesOf(host.args('bridgeOpen').data)).toEqual([1, 2]);
  });

  it('sends a Blob body as bytes and an empty body as null', async () => {
    answering(host, {});
    // The body the page's own Blob class makes in this test environment.
    const blob = new NodeBlob([new Uint8Array([9, 8, 7])]) as unknown as Blob;
    await bridgeFetch('https://api.test/u', { method: 'PUT', body: blob });
    expect(host.args('bridgeOpen').data).toBeInstanceOf(Uint8Array);
    expect(bytesOf(host.args('bridgeOpen').data)).toEqual([9, 8, 7]);
    host.calls = [];
    await bridgeFetch('https://api.test/u', { method: 'POST' });
    expect(host.args('bridgeOpen').data).toBeNull();
  });

  it('passes the bridge options to the host and not to the request', async () => {
    answering(host, {});
    await bridgeFetch('https://api.test/x', { maxRedirections: 2, connectTimeout: 500, proxy: { url: 'http://p:1' } });
    expect(host.args('bridgeOpen')).toMatchObject({ maxRedirections: 2, connectTimeout: 500, proxy: { url: 'http://p:1' } });
  });

  it('passes a refusal of the host on as a plain error', async () => {
    host.handlers.bridgeOpen = () => {
      throw new Error('url not allowed on the configured scope: https://evil.test/');
    };
    await expect(bridgeFetch('https://evil.test/')).rejects.toThrow(/^url not allowed on the configured scope: https:\/\/evil.test\/$/);
  });
});

describe('bridgeFetch response', () => {
  it('takes status, text, url and headers from the head and streams the body', async () => {
    answering(host, { status: 201, statusText: 'Created', url: 'https://api.test/final', headers: [['content-type', 'application/json'], ['x-a', '1']] }, [
      chunk('{"ok":'),
      chunk('true}'),
      END,
    ]);
    const res = await bridgeFetch('https://api.test/start');
    expect(res.status).toBe(201);
    expect(res.ok).toBe(true);
    expect(res.statusText).toBe('Created');
    expect(res.url).toBe('https://api.test/final');
    expect(res.redirected).toBe(true);
    expect(res.headers.get('content-type')).toBe('application/json');
    const copy = res.clone();
    expect(copy.url).toBe('https://api.test/final');
    expect(copy.headers.get('x-a')).toBe('1');
    expect(copy.clone().url).toBe('https://api.test/final');
    expect(await res.json()).toEqual({ ok: true });
    expect(await copy.text()).toBe('{"ok":true}');
  });

  it('uses the body that came with the head and reads on only when it was not whole', async () => {
    answering(host, { body: new TextEncoder().encode('whole'), end: true } as never);
    expect(await (await bridgeFetch('https://api.test/x')).text()).toBe('whole');
    // One round trip: the call that opens the request sends it and brings the whole answer.
    expect(host.ops()).toEqual(['bridgeOpen']);
    expect(host.args('bridgeOpen')).toMatchObject({ send: true, tag: expect.any(Number) });

    host.calls = [];
    answering(host, { body: new TextEncoder().encode('par'), end: false } as never, [chunk('tial'), END]);
    expect(await (await bridgeFetch('https://api.test/x')).text()).toBe('partial');
    expect(host.ops().filter((op) => op === 'bridgeReadBody')).toHaveLength(2);
  });

  it('asks for one chunk ahead at most, and only after the previous one arrived', async () => {
    answering(host, {});
    let inFlight = 0;
    let most = 0;
    const chunks = [chunk('a'), chunk('b'), chunk('c'), END];
    host.handlers.bridgeReadBody = async () => {
      inFlight++;
      most = Math.max(most, inFlight);
      await tick();
      inFlight--;
      return chunks.shift();
    };
    expect(await (await bridgeFetch('https://api.test/x')).text()).toBe('abc');
    expect(most).toBe(1);
  });

  it('reads nothing before the body is wanted', async () => {
    answering(host, {}, [chunk('a'), END]);
    const res = await bridgeFetch('https://api.test/x');
    await tick();
    expect(host.ops()).not.toContain('bridgeReadBody');
    expect(await res.text()).toBe('a');
  });

  it.each([101, 103, 204, 205, 304])('status %i has no body and releases it on the host', async (status) => {
    answering(host, { status, rid: 33, end: false } as never);
    const res = await bridgeFetch('https://api.test/x');
    expect(res.status).toBe(status);
    expect(res.body).toBeNull();
    expect(await res.text()).toBe('');
    expect(host.ops()).not.toContain('bridgeReadBody');
    expect(host.args('bridgeCancelBody')).toEqual({ rid: 33 });
  });

  it('fails the stream with the host error text and releases the body', async () => {
    answering(host, {});
    host.handlers.bridgeReadBody = () => {
      throw new Error('Connection reset by peer');
    };
    const res = await bridgeFetch('https://api.test/x');
    await expect(res.text()).rejects.toThrow('Connection reset by peer');
    expect(host.ops()).toContain('bridgeCancelBody');
  });

  it('releases the body when the reader cancels', async () => {
    answering(host, {}, [chunk('a'), chunk('b'), END]);
    const res = await bridgeFetch('https://api.test/x');
    const reader = res.body!.getReader();
    await reader.read();
    await reader.cancel();
    expect(host.args('bridgeCancelBody')).toEqual({ rid: 8 });
  });
});

describe('bridgeFetch abort', () => {
  it('fails at once with an already fired signal and calls nothing', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(bridgeFetch('https://api.test/x', { signal: controller.signal })).rejects.toThrow('Request cancelled');
    expect(host.calls).toEqual([]);
  });

  it('fails before opening when the signal fires while the body is read', async () => {
    answering(host, {});
    const controller = new AbortController();
    const pending = bridgeFetch('https://api.test/x', { method: 'POST', body: 'abc', signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toThrow('Request cancelled');
    expect(host.calls).toEqual([]);
  });

  it('cancels the request by its tag when the signal fires before the head, and releases a late head', async () => {
    answering(host, {});
    const controller = new AbortController();
    host.handlers.bridgeOpen = async () => {
      controller.abort();
      await tick();
      return { status: 200, statusText: 'OK', url: 'https://api.test/x', headers: [], rid: 8, end: false };
    };
    await expect(bridgeFetch('https://api.test/x', { signal: controller.signal })).rejects.toThrow('Request cancelled');
    await tick();
    await tick();
    expect(host.ops()).toEqual(['bridgeOpen', 'bridgeCancel', 'bridgeCancelBody']);
    expect(host.args('bridgeCancel')).toEqual({ tag: host.args('bridgeOpen').tag });
    expect(host.args('bridgeCancelBody')).toEqual({ rid: 8 });
  });

  it('cancels the request when the signal fires while waiting for the head', async () => {
    answering(host, {});
    let sendStarted!: () => void;
    const started = new Promise<void>((resolve) => (sendStarted = resolve));
    host.handlers.bridgeOpen = () => {
      sendStarted();
      return new Promise(() => undefined);
    };
    const controller = new AbortController();
    const pending = bridgeFetch('https://api.test/x', { signal: controller.signal });
    await started;
    controller.abort();
    await expect(pending).rejects.toThrow('Request cancelled');
    expect(host.args('bridgeCancel')).toEqual({ tag: host.args('bridgeOpen').tag });
  });

  it('gives every request its own tag', async () => {
    answering(host, { body: new Uint8Array(), end: true } as never);
    await bridgeFetch('https://api.test/a');
    await bridgeFetch('https://api.test/b');
    const tags = host.calls.filter((c) => c.op === 'bridgeOpen').map((c) => c.args.tag);
    expect(new Set(tags).size).toBe(2);
  });

  it('fails the body stream and releases it when the signal fires while reading', async () => {
    answering(host, {});
    let reads = 0;
    host.handlers.bridgeReadBody = () => (reads++ === 0 ? chunk('first') : new Promise(() => undefined));
    const controller = new AbortController();
    const res = await bridgeFetch('https://api.test/x', { signal: controller.signal });
    const reader = res.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe('first');
    const next = reader.read();
    controller.abort();
    await expect(next).rejects.toThrow('Request cancelled');
    expect(host.args('bridgeCancelBody')).toEqual({ rid: 8 });
  });

  it('takes the signal of a Request given as input', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(bridgeFetch(new Request('https://api.test/x', { signal: controller.signal }))).rejects.toThrow('Request cancelled');
  });
});

describe('bridgeFetch large request bodies', () => {
  const head = { status: 200, statusText: 'OK', url: 'https://api.test/up', headers: [], rid: 9, body: new Uint8Array(), end: true };
  const large = (size: number) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = i % 251;
    return bytes;
  };

  function piecesHost() {
    host.handlers.bridgeOpen = () => 41;
    host.handlers.bridgeAppendBody = () => null;
    host.handlers.bridgeSend = () => head;
    host.handlers.bridgeCancel = () => null;
    host.handlers.bridgeCancelBody = () => null;
  }

  it.each([
    ['one byte over a piece', BODY_PIECE + 1, [BODY_PIECE, 1]],
    ['two and a half pieces', BODY_PIECE * 2.5, [BODY_PIECE, BODY_PIECE, BODY_PIECE / 2]],
  ])('hands a body of %s to the host in bounded pieces, in order, then sends it', async (_name, size, sizes) => {
    piecesHost();
    const body = large(size);
    const res = await bridgeFetch('https://api.test/up', { method: 'PUT', headers: { 'content-type': 'audio/mpeg' }, body });
    expect(res.status).toBe(200);
    expect(host.ops()).toEqual(['bridgeOpen', ...sizes.map(() => 'bridgeAppendBody'), 'bridgeSend']);
    expect(host.args('bridgeOpen')).toMatchObject({ method: 'PUT', data: null, bodySize: size, headers: [['content-type', 'audio/mpeg']] });
    expect(host.args('bridgeOpen').send).toBeUndefined();
    const pieces = host.calls.filter((c) => c.op === 'bridgeAppendBody');
    expect(pieces.map((c) => (c.args.data as Uint8Array).byteLength)).toEqual(sizes);
    expect(pieces.every((c) => c.args.rid === 41)).toBe(true);
    const joined = new Uint8Array(size);
    let at = 0;
    for (const c of pieces) {
      joined.set(c.args.data as Uint8Array, at);
      at += (c.args.data as Uint8Array).byteLength;
    }
    expect(Buffer.from(joined).equals(Buffer.from(body))).toBe(true);
    expect(host.args('bridgeSend')).toEqual({ rid: 41, early: true });
  });

  it('sends a body of exactly one piece with the opening call', async () => {
    answering(host, { body: new Uint8Array(), end: true } as never);
    await bridgeFetch('https://api.test/up', { method: 'POST', body: large(BODY_PIECE) });
    expect(host.ops()).toEqual(['bridgeOpen']);
    expect((host.args('bridgeOpen').data as Uint8Array).byteLength).toBe(BODY_PIECE);
  });

  it('stops handing pieces over and cancels the request when the signal fires between pieces', async () => {
    piecesHost();
    const controller = new AbortController();
    host.handlers.bridgeAppendBody = () => {
      controller.abort();
      return null;
    };
    await expect(bridgeFetch('https://api.test/up', { method: 'PUT', body: large(BODY_PIECE * 3), signal: controller.signal })).rejects.toThrow('Request cancelled');
    await tick();
    expect(host.ops()).toEqual(['bridgeOpen', 'bridgeAppendBody', 'bridgeCancel']);
    expect(host.args('bridgeCancel')).toEqual({ rid: 41 });
  });

  it('passes a refusal of a piece on as a plain error', async () => {
    piecesHost();
    host.handlers.bridgeAppendBody = () => {
      throw new Error('the body is longer than announced');
    };
    await expect(bridgeFetch('https://api.test/up', { method: 'PUT', body: large(BODY_PIECE * 2) })).rejects.toThrow(/^the body is longer than announced$/);
    expect(host.ops()).toEqual(['bridgeOpen', 'bridgeAppendBody']);
  });
});

describe('bridgeFetch unread bodies', () => {
  type Cleanup = (held: unknown) => void;
  /** Stands in for the engine's finalization: the test says when a registered value is gone. */
  class FakeRegistry {
    static last: FakeRegistry | null = null;
    entries = new Map<unknown, { target: unknown; held: unknown }>();
    constructor(readonly cleanup: Cleanup) {
      FakeRegistry.last = this;
    }
    register(target: unknown, held: unknown, token: unknown) {
      this.entries.set(token, { target, held });
    }
    unregister(token: unknown) {
      return this.entries.delete(token);
    }
    collect(target: unknown) {
      for (const [token, entry] of this.entries) {
        if (entry.target !== target) continue;
        this.entries.delete(token);
        this.cleanup(entry.held);
      }
    }
  }

  async function freshBridge() {
    vi.resetModules();
    vi.stubGlobal('FinalizationRegistry', FakeRegistry);
    const mod = await import('./dist-js.ts');
    vi.unstubAllGlobals();
    return mod.bridgeFetch;
  }

  it('releases the body on the host when a response is dropped unread', async () => {
    const fetchVia = await freshBridge();
    answering(host, { body: new TextEncoder().encode('part'), end: false } as never, [chunk('more'), END]);
    const res = await fetchVia('https://api.test/big');
    expect(host.ops()).toEqual(['bridgeOpen']);
    FakeRegistry.last!.collect(res.body);
    expect(host.args('bridgeCancelBody')).toEqual({ rid: 8 });
  });

  it('leaves alone a body read to the end, cancelled, or that came whole', async () => {
    const fetchVia = await freshBridge();
    answering(host, {}, [chunk('a'), END]);
    const read = await fetchVia('https://api.test/a');
    await read.text();
    const cancelledRes = await fetchVia('https://api.test/b');
    await cancelledRes.body!.cancel();
    answering(host, { body: new TextEncoder().encode('whole'), end: true } as never);
    const whole = await fetchVia('https://api.test/c');
    const registry = FakeRegistry.last!;
    expect(registry.entries.size).toBe(0);
    host.calls = [];
    for (const res of [read, cancelledRes, whole]) registry.collect(res.body);
    expect(host.ops()).toEqual([]);
  });
});

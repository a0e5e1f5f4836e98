import { describe, expect, it } from 'vitest';
import { createHostChannel, decodeFrame, encodeCall, type HostScriptConfig } from './host-script.ts';

const config: HostScriptConfig = {
  origins: { api: 'http://127.0.0.1:8787', storage: 'http://127.0.0.1:8788', streaming: 'http://127.0.0.1:8789' },
  ipcPrefix: '/__velto/ipc/',
  documentHeader: 'x-velto-document',
  frameType: 'application/x-velto-frame',
  maxCallBytes: 2 * 1024 * 1024,
};

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe('the call frame', () => {
  it('carries the JSON arguments, then the one binary argument untouched', () => {
    const frame = encodeCall({ method: 'PUT', data: new Uint8Array([0, 255, 7]) });
    const size = new DataView(frame.buffer).getUint32(0, true);
    expect(JSON.parse(text(frame.subarray(4, 4 + size)))).toEqual({ method: 'PUT', data: { $bytes: 3 } });
    expect(Array.from(frame.subarray(4 + size))).toEqual([0, 255, 7]);
    expect(Array.from(decodeFrame(frame).data as Uint8Array)).toEqual([0, 255, 7]);
  });

  it('refuses a second binary argument', () => {
    expect(() => encodeCall({ a: new Uint8Array(1), b: new ArrayBuffer(2) })).toThrow('only one binary argument per call');
  });
});

describe('the host channel', () => {
  function channelAnswering(res: Response) {
    const seen: { url: string; init: RequestInit }[] = [];
    const fakeFetch = (async (url: string, init: RequestInit) => {
      seen.push({ url, init });
      return res;
    }) as unknown as typeof fetch;
    return { host: createHostChannel(config, fakeFetch, 'velto://localhost'), seen };
  }

  it('posts to the reserved path with the document token and reads the kinds of answers', async () => {
    const json = channelAnswering(new Response('{"rid":3}', { headers: { 'content-type': 'application/json' } }));
    expect(await json.host.invoke('bridgeOpen', { url: 'x' })).toEqual({ rid: 3 });
    expect(json.seen[0]!.url).toBe('velto://localhost/__velto/ipc/bridgeOpen');
    expect(json.seen[0]!.init.method).toBe('POST');
    expect((json.seen[0]!.init.headers as Record<string, string>)['x-velto-document']).toMatch(/^[0-9a-z-]+$/);

    const bytes = channelAnswering(new Response(new Uint8Array([1, 2, 0]), { headers: { 'content-type': 'application/octet-stream' } }));
    expect(Array.from((await bytes.host.invoke('bridgeReadBody', { rid: 1 })) as Uint8Array)).toEqual([1, 2, 0]);

    const frame = encodeCall({ status: 200, body: new TextEncoder().encode('hello') });
    const head = channelAnswering(new Response(frame.buffer as ArrayBuffer, { headers: { 'content-type': 'application/x-velto-frame' } }));
    const value = (await head.host.invoke('bridgeOpen', {})) as { status: number; body: Uint8Array };
    expect(value.status).toBe(200);
    expect(text(value.body)).toBe('hello');
  });

  it('fails with the host error text, or with the status when there is none', async () => {
    const refused = channelAnswering(new Response('{"error":"unknown operation: readFile"}', { status: 404 }));
    await expect(refused.host.invoke('readFile')).rejects.toThrow(/^unknown operation: readFile$/);
    const broken = channelAnswering(new Response('<html>', { status: 502 }));
    await expect(broken.host.invoke('bridgeOpen')).rejects.toThrow('host call failed (502)');
  });

  it('refuses a call over the host limit before sending anything, in the host words', async () => {
    const { host, seen } = channelAnswering(new Response('{}', { headers: { 'content-type': 'application/json' } }));
    const limit = config.maxCallBytes!;
    await expect(host.invoke('bridgeAppendBody', { rid: 1, data: new Uint8Array(limit + 1) })).rejects.toThrow(
      'call too large: one call carries at most 2 MiB; send a larger body in pieces',
    );
    expect(seen).toHaveLength(0);
    await host.invoke('bridgeAppendBody', { rid: 1, data: new Uint8Array(limit) });
    expect(seen).toHaveLength(1);
  });
});

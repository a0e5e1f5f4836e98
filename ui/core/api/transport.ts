/**
 * Where requests leave the web view: the host's HTTP bridge inside the desktop host, the page's own
 * fetch elsewhere. The API client and direct uploads share this choice.
 */

type BridgeModule = typeof import('../bridge/dist-js.ts');
export type TransportInit = RequestInit;

interface HostGlobals {
  __VELTO_HOSTED__?: unknown;
  __VELTO_HOST__?: { origins?: { api?: unknown } };
}

export function isHosted(): boolean {
  return (globalThis as HostGlobals).__VELTO_HOSTED__ === true;
}

let bridge: Promise<BridgeModule> | null = null;

/** Loads the guest side of the bridge once; a failed load may be retried by the next request. */
export function loadBridge(): Promise<BridgeModule> {
  if (!bridge) {
    bridge = import('../bridge/dist-js.ts');
    bridge.catch(() => {
      bridge = null;
    });
  }
  return bridge;
}

export async function transportFetch(url: string, init: TransportInit): Promise<Response> {
  if (isHosted()) {
    const mod = await loadBridge();
    return mod.bridgeFetch(url, init);
  }
  return fetch(url, init);
}

/** "/api" in a browser; the API origin the host exposes followed by "/api" inside the host. */
export function apiBase(): string {
  if (isHosted()) {
    const origin = (globalThis as HostGlobals).__VELTO_HOST__?.origins?.api;
    if (typeof origin === 'string' && origin) return origin.replace(/\/+$/, '') + '/api';
  }
  return '/api';
}

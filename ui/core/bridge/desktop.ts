/**
 * The desktop host's services beyond the HTTP bridge, for the features: system notifications
 * (the page decides when one is due, the host only shows it) and the host's events (a link that
 * opens the app, a click on a notification). Outside the host every call is a quiet no-op.
 */
import { isHosted } from '../api/transport.ts';
import { isRecord } from '../lib/record.ts';

/** The host's operation that shows a notification; the host's permission set names it too. */
export const DESKTOP_NOTIFY_OPERATION = 'desktopNotify';
/** The window event through which the host hands the page its events. */
export const HOST_EVENT = 'velto-host';

export interface DesktopNotice {
  /** One notice per tag on screen: a newer one replaces the older. */
  tag: string;
  title: string;
  body: string;
  /** The in-app path a click on the notice opens. */
  path: string;
}

export type HostEvent = { type: 'open'; path: string };

interface HostInvoke {
  __VELTO_HOST__?: { invoke?: (op: string, args?: unknown) => Promise<unknown> };
}

/** Whether the page runs in the desktop host, which can show system notifications. */
export function desktopNotificationsAvailable(): boolean {
  return isHosted() && typeof (globalThis as HostInvoke).__VELTO_HOST__?.invoke === 'function';
}

/** Asks the host to show a notice; resolves false where there is no host or it refused. */
export async function showDesktopNotice(notice: DesktopNotice): Promise<boolean> {
  const invoke = (globalThis as HostInvoke).__VELTO_HOST__?.invoke;
  if (!isHosted() || typeof invoke !== 'function') return false;
  try {
    return (await invoke(DESKTOP_NOTIFY_OPERATION, notice)) === true;
  } catch {
    return false;
  }
}

/** An in-app path the router may open: one "/" first, no scheme, no backslash. */
export function isInAppPath(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('/') && !value.startsWith('//') && !value.includes('\\');
}

/** The event a "velto-host" window event carries, or null when it is none the page knows. */
export function hostEventOf(detail: unknown): HostEvent | null {
  if (!isRecord(detail)) return null;
  if (detail.type === 'open' && isInAppPath(detail.path)) return { type: 'open', path: detail.path };
  return null;
}

/** Calls the listener with each event of the host until the returned function is called. */
export function onHostEvent(listener: (event: HostEvent) => void): () => void {
  const handle = (event: Event) => {
    const known = hostEventOf((event as CustomEvent<unknown>).detail);
    if (known) listener(known);
  };
  window.addEventListener(HOST_EVENT, handle);
  return () => window.removeEventListener(HOST_EVENT, handle);
}

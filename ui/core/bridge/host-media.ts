/**
 * The desktop host's end of the system media controls (the now-playing controls of the desktop and
 * the keyboard's media keys). The page reports what plays with `mediaUpdate`; `mediaNextAction`
 * waits until the system's controls ask for something and answers with it (or with null when the
 * call is released without one). The host decodes both strictly (src/media/now_playing.cpp, which
 * holds the same operation names).
 */

export const MEDIA_UPDATE_OPERATION = 'mediaUpdate';
export const MEDIA_ACTION_OPERATION = 'mediaNextAction';
/** The host refuses longer texts; the page shortens them first. */
export const MEDIA_MAX_TEXT = 1024;

export interface HostTrack {
  id: string;
  title: string;
  artist?: string;
  album?: string;
  /** An http(s) address. */
  artUrl?: string;
  lengthUs?: number;
}

export interface HostNowPlaying {
  track: HostTrack | null;
  status: 'playing' | 'paused' | 'stopped';
  positionUs: number;
  canNext: boolean;
  canPrevious: boolean;
}

export type HostMediaAction =
  | { action: 'play' | 'pause' | 'playPause' | 'next' | 'previous' | 'stop' }
  | { action: 'seekTo'; positionUs: number };

export interface HostMediaControls {
  report(state: HostNowPlaying): Promise<unknown>;
  /** The next action of the system's controls; null when the wait ended without one. */
  nextAction(): Promise<HostMediaAction | null>;
}

interface HostInvoker {
  invoke(op: string, args?: unknown): Promise<unknown>;
}

const SIMPLE_ACTIONS = new Set(['play', 'pause', 'playPause', 'next', 'previous', 'stop']);

/** Reads the host's answer strictly: anything unexpected counts as no action. */
export function decodeHostMediaAction(value: unknown): HostMediaAction | null {
  if (value === null || typeof value !== 'object') return null;
  const { action, positionUs } = value as { action?: unknown; positionUs?: unknown };
  if (typeof action !== 'string') return null;
  if (SIMPLE_ACTIONS.has(action)) return { action } as HostMediaAction;
  if (action === 'seekTo' && typeof positionUs === 'number' && Number.isFinite(positionUs) && positionUs >= 0) {
    return { action, positionUs };
  }
  return null;
}

/** The host's media controls inside the desktop host; null in a browser. */
export function hostMediaControls(host: unknown = (globalThis as { __VELTO_HOST__?: unknown }).__VELTO_HOST__): HostMediaControls | null {
  if (!host || typeof (host as Partial<HostInvoker>).invoke !== 'function') return null;
  const channel = host as HostInvoker;
  return {
    report: (state) => channel.invoke(MEDIA_UPDATE_OPERATION, state),
    nextAction: async () => decodeHostMediaAction(await channel.invoke(MEDIA_ACTION_OPERATION)),
  };
}

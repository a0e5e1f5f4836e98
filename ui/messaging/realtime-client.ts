/**
 * The realtime channel: one WebSocket for the whole app while someone is signed in. It connects
 * with a fresh one-time ticket, keeps the connection alive with pings, reconnects with capped
 * back-off, and hands typed events to its handlers. It knows nothing of chats; the message store
 * is its only user and the only code that switches it on and off.
 */
import { apiBase } from '../core/api/index.ts';
import { backoffDelay } from '../core/lib/backoff.ts';
import { normaliseMessage, type Message } from './conversation-model.ts';
import { firstOf, recordOf, textOf } from '../core/lib/fields.ts';
import { fetchRealtimeTicket } from './message-api.ts';

// ---------------------------------------------------------------------------------------------
// Frames

export type RealtimeEvent =
  | { type: 'message_created'; conversationId: string; message: Message }
  /** The service's frames name the message; older ones carry nothing, so both fields may be null. */
  | { type: 'message_unsent'; conversationId: string | null; messageId: string | null }
  | { type: 'conversation.read'; conversationId: string; userId: string; lastReadMessageId: string; lastReadAt: string }
  | { type: 'typing'; conversationId: string; userId: string; username: string | null; isTyping: boolean }
  | { type: 'message.delivered'; conversationId: string; messageId: string };

export type RealtimeHandler = (event: RealtimeEvent) => void;

/** Turns one text frame into an event, or null for anything malformed, unknown or incomplete. */
export function parseFrame(data: unknown): RealtimeEvent | null {
  if (typeof data !== 'string') return null;
  let frame: unknown;
  try {
    frame = JSON.parse(data);
  } catch {
    return null;
  }
  const f = recordOf(frame);
  if (!f || typeof f.type !== 'string') return null;
  const text = (key: string) => {
    const value = firstOf(f, textOf, key);
    return value ? value : null;
  };
  switch (f.type) {
    case 'message_created': {
      const conversationId = text('conversationId');
      const message = normaliseMessage(f.msg);
      // A message may only land in the thread the frame names.
      if (!conversationId || !message || message.conversationId !== conversationId) return null;
      return { type: 'message_created', conversationId, message };
    }
    case 'message_unsent':
      return { type: 'message_unsent', conversationId: text('conversationId'), messageId: text('messageId') };
    case 'conversation.read': {
      const conversationId = text('conversationId');
      const userId = text('userId');
      const lastReadMessageId = text('lastReadMessageId') ?? text('lastReadmessageId');
      const lastReadAt = text('lastReadAt');
      if (!conversationId || !userId || !lastReadMessageId || !lastReadAt) return null;
      return { type: 'conversation.read', conversationId, userId, lastReadMessageId, lastReadAt };
    }
    case 'typing': {
      const conversationId = text('conversationId');
      const userId = text('userId');
      if (!conversationId || !userId) return null;
      return { type: 'typing', conversationId, userId, username: text('username'), isTyping: f.isTyping === true };
    }
    case 'message.delivered': {
      const conversationId = text('conversationId');
      const messageId = text('messageId');
      if (!conversationId || !messageId) return null;
      return { type: 'message.delivered', conversationId, messageId };
    }
    default:
      return null;
  }
}

/**
 * The socket address for an API base: an absolute http(s) base gives ws(s) on its origin with the
 * path "/ws"; a path base gives the document's own host with the base and "/ws". Null when unusable.
 */
export function buildRealtimeUrl(base: string, documentLocation: { protocol: string; host: string } | null): string | null {
  if (/^https?:/i.test(base)) {
    try {
      const url = new URL(base);
      url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
      url.pathname = '/ws';
      url.search = '';
      url.hash = '';
      return url.toString();
    } catch {
      return null;
    }
  }
  if (!base.startsWith('/') || !documentLocation?.host) return null;
  const path = base.endsWith('/') ? base.slice(0, -1) : base;
  const scheme = documentLocation.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${documentLocation.host}${path}/ws`;
}

// ---------------------------------------------------------------------------------------------
// The client

/** The part of a WebSocket the client uses. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

const CONNECTING = 0;
const OPEN = 1;

export interface RealtimeDeps {
  createSocket(url: string): SocketLike;
  fetchTicket(): Promise<string>;
  /** The socket address without credentials, or null. */
  realtimeUrl(): string | null;
}

export const HEARTBEAT_MS = 25_000;
export const PONG_TIMEOUT_MS = 10_000;
export const RECONNECT_BASE_MS = 1_000;
export const RECONNECT_MAX_MS = 10_000;

type Timer = ReturnType<typeof setTimeout>;

export class RealtimeClient {
  socket: SocketLike | null = null;
  heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  reconnectTimer: Timer | null = null;
  reconnectAttempts = 0;
  authenticated = false;
  readonly handlers = new Map<string, RealtimeHandler>();
  handlerSeq = 0;
  readonly heartbeatMs = HEARTBEAT_MS;
  readonly reconnectBaseMs = RECONNECT_BASE_MS;
  readonly reconnectMaxMs = RECONNECT_MAX_MS;

  private readonly deps: RealtimeDeps;
  /** Set while a ticket is being fetched for the next socket. */
  private fetchingTicket = false;
  /** Bumped by `disconnect`: a ticket that arrives afterwards opens nothing. */
  private epoch = 0;
  private pongTimer: Timer | null = null;
  /** Opens since the channel was last switched on; every open after the first is a reconnect. */
  private opens = 0;
  private openListener: ((reconnected: boolean) => void) | null = null;

  constructor(deps: RealtimeDeps) {
    this.deps = deps;
  }

  setAuthenticated(on: boolean): void {
    if (!on) {
      this.authenticated = false;
      this.opens = 0;
      this.disconnect();
      return;
    }
    this.authenticated = true;
    this.connectIfNeeded();
  }

  addHandler(handler: RealtimeHandler): string {
    this.handlerSeq += 1;
    const id = `h_${this.handlerSeq}`;
    this.handlers.set(id, handler);
    return id;
  }

  removeHandler(id: string): void {
    this.handlers.delete(id);
  }

  /** Told after each open whether it was a reconnect (anything after the first open since switched on). */
  setOpenListener(listener: ((reconnected: boolean) => void) | null): void {
    this.openListener = listener;
  }

  sendTyping(conversationId: string, isTyping: boolean): void {
    this.sendJson({ type: 'typing', conversationId, isTyping });
  }

  sendDelivered(conversationId: string, messageId: string): void {
    this.sendJson({ type: 'message.delivered', conversationId, messageId });
  }

  get isOpen(): boolean {
    return this.socket?.readyState === OPEN;
  }

  connectIfNeeded(): void {
    if (!this.authenticated || this.fetchingTicket) return;
    if (this.socket && (this.socket.readyState === OPEN || this.socket.readyState === CONNECTING)) return;
    this.clearReconnectTimer();
    const url = this.deps.realtimeUrl();
    if (!url) return;
    const epoch = this.epoch;
    this.fetchingTicket = true;
    this.deps.fetchTicket().then(
      (ticket) => {
        if (epoch !== this.epoch) return;
        this.fetchingTicket = false;
        if (!this.authenticated) return;
        this.openSocket(`${url}${url.includes('?') ? '&' : '?'}ticket=${encodeURIComponent(ticket)}`);
      },
      () => {
        if (epoch !== this.epoch) return;
        this.fetchingTicket = false;
        this.scheduleReconnect();
      },
    );
  }

  private openSocket(address: string): void {
    let socket: SocketLike;
    try {
      socket = this.deps.createSocket(address);
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket !== socket) return;
      this.reconnectAttempts = 0;
      this.startHeartbeat();
      this.opens += 1;
      this.openListener?.(this.opens > 1);
    };
    socket.onmessage = (event) => {
      if (this.socket !== socket) return;
      this.clearPongTimer();
      if (typeof event.data === 'string') this.handleIncoming(event.data);
    };
    socket.onerror = () => {};
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.dropSocket();
      this.scheduleReconnect();
    };
  }

  /** Forgets the current socket without letting it report anything more. */
  private dropSocket(): void {
    const socket = this.socket;
    this.stopHeartbeat();
    this.socket = null;
    if (!socket) return;
    socket.onopen = null;
    socket.onmessage = null;
    socket.onerror = null;
    socket.onclose = null;
  }

  scheduleReconnect(): void {
    if (!this.authenticated || this.reconnectTimer !== null) return;
    const delay = backoffDelay(this.reconnectAttempts, this.reconnectBaseMs, this.reconnectMaxMs);
    this.reconnectAttempts += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.connectIfNeeded();
    }, delay);
  }

  startHeartbeat(): void {
    this.stopHeartbeat();
    this.heartbeatTimer = setInterval(() => this.ping(), this.heartbeatMs);
  }

  stopHeartbeat(): void {
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    this.heartbeatTimer = null;
    this.clearPongTimer();
  }

  /** A ping; when nothing at all comes back in time the connection is taken for dead and replaced. */
  private ping(): void {
    if (!this.isOpen) return;
    this.sendJson({ type: 'ping', ts: Date.now() });
    if (this.pongTimer !== null) return;
    const socket = this.socket;
    this.pongTimer = setTimeout(() => {
      this.pongTimer = null;
      if (this.socket !== socket || !socket) return;
      this.dropSocket();
      try {
        socket.close();
      } catch {
        // Already gone.
      }
      this.scheduleReconnect();
    }, PONG_TIMEOUT_MS);
  }

  private clearPongTimer(): void {
    if (this.pongTimer !== null) clearTimeout(this.pongTimer);
    this.pongTimer = null;
  }

  private clearReconnectTimer(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  disconnect(): void {
    this.clearReconnectTimer();
    this.stopHeartbeat();
    this.reconnectAttempts = 0;
    this.epoch += 1;
    this.fetchingTicket = false;
    const socket = this.socket;
    this.dropSocket();
    if (socket) {
      try {
        socket.close();
      } catch {
        // Already gone.
      }
    }
  }

  sendJson(frame: object): void {
    if (!this.isOpen) return;
    try {
      this.socket!.send(JSON.stringify(frame));
    } catch {
      // A frame that cannot go now is lost; nothing is queued.
    }
  }

  handleIncoming(text: string): void {
    const event = parseFrame(text);
    if (!event) return;
    for (const handler of [...this.handlers.values()]) {
      try {
        handler(event);
      } catch (error) {
        console.error('A realtime handler failed:', error);
      }
    }
  }
}

function browserLocation(): { protocol: string; host: string } | null {
  return typeof window === 'undefined' ? null : { protocol: window.location.protocol, host: window.location.host };
}

/** The app's one realtime client. */
export const realtimeClient = new RealtimeClient({
  createSocket: (url) => new WebSocket(url),
  fetchTicket: fetchRealtimeTicket,
  realtimeUrl: () => buildRealtimeUrl(apiBase(), browserLocation()),
});

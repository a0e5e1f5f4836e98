/**
 * The realtime channel: one WebSocket for the whole app while someone is signed in. It connects
 * with a fresh one-time ticket, keeps the connection alive with pings, reconnects with capped
 * back-off, and hands typed events to its handlers. It knows nothing of chats; the message store
 * is its only user and the only code that switches it on and off.
 */
import { apiBase } from '../core/api/index.ts';
import { backoffDelay } from '../core/lib/backoff.ts';
import { normaliseMessage, type Message } from './conversation-model.ts';
import { filledText, firstOf, idOf, recordOf, textOf } from '../core/lib/fields.ts';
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
  switch (f.type) {
    case 'message_created': {
      const conversationId = idOf(f.conversationId);
      const message = normaliseMessage(f.msg);
      // A message may only land in the thread the frame names.
      if (!conversationId || !message || message.conversationId !== conversationId) return null;
      return { type: 'message_created', conversationId, message };
    }
    case 'message_unsent':
      return { type: 'message_unsent', conversationId: idOf(f.conversationId), messageId: idOf(f.messageId) };
    case 'conversation.read': {
      const conversationId = idOf(f.conversationId);
      const userId = idOf(f.userId);
      const lastReadMessageId = firstOf(f, idOf, 'lastReadMessageId', 'lastReadmessageId');
      const lastReadAt = filledText(textOf(f.lastReadAt));
      if (!conversationId || !userId || !lastReadMessageId || !lastReadAt) return null;
      return { type: 'conversation.read', conversationId, userId, lastReadMessageId, lastReadAt };
    }
    case 'typing': {
      const conversationId = idOf(f.conversationId);
      const userId = idOf(f.userId);
      if (!conversationId || !userId) return null;
      return { type: 'typing', conversationId, userId, username: filledText(f.username), isTyping: f.isTyping === true };
    }
    case 'message.delivered': {
      const conversationId = idOf(f.conversationId);
      const messageId = idOf(f.messageId);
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

/**
 * Where the connection stands. `idle`: never switched on, or switched on without an address to
 * connect to; `closed`: switched off. Only `fetchingTicket`, `connecting`, `open` and `backingOff`
 * count as switched on.
 */
export type RealtimeStatus = 'idle' | 'fetchingTicket' | 'connecting' | 'open' | 'backingOff' | 'closed';

export type RealtimeSignal =
  /** Switched on (or asked to connect now). */
  | 'switchOn'
  /** Switched off: nothing reconnects afterwards. */
  | 'switchOff'
  | 'noAddress'
  | 'ticketGranted'
  | 'ticketRefused'
  | 'opened'
  /** The socket closed, could not be made, or answered no ping in time. */
  | 'dropped'
  /** The back-off wait is over. */
  | 'retry';

/** Every move the connection makes; a signal a status does not list changes nothing. */
export const TRANSITIONS: Record<RealtimeStatus, Partial<Record<RealtimeSignal, RealtimeStatus>>> = {
  idle: { switchOn: 'fetchingTicket', switchOff: 'closed' },
  fetchingTicket: { ticketGranted: 'connecting', ticketRefused: 'backingOff', noAddress: 'idle', switchOff: 'closed' },
  connecting: { opened: 'open', dropped: 'backingOff', switchOff: 'closed' },
  open: { dropped: 'backingOff', switchOff: 'closed' },
  backingOff: { retry: 'fetchingTicket', switchOn: 'fetchingTicket', switchOff: 'closed' },
  closed: { switchOn: 'fetchingTicket' },
};

/** The status a signal leads to, or null when the signal means nothing in that status. */
export function nextStatus(status: RealtimeStatus, signal: RealtimeSignal): RealtimeStatus | null {
  return TRANSITIONS[status][signal] ?? null;
}

export class RealtimeClient {
  status: RealtimeStatus = 'idle';
  socket: SocketLike | null = null;
  heartbeatTimer: ReturnType<typeof setInterval> | null = null;
  reconnectTimer: Timer | null = null;
  reconnectAttempts = 0;
  readonly handlers = new Map<string, RealtimeHandler>();
  handlerSeq = 0;
  readonly heartbeatMs = HEARTBEAT_MS;
  readonly reconnectBaseMs = RECONNECT_BASE_MS;
  readonly reconnectMaxMs = RECONNECT_MAX_MS;

  private readonly deps: RealtimeDeps;
  /** The address of the current attempt, taken when its ticket is asked for. */
  private url = '';
  private ticket = '';
  /** Bumped on every ticket request: only the answer to the latest one counts. */
  private attempt = 0;
  private pongTimer: Timer | null = null;
  /** Opens since the channel was last switched on; every open after the first is a reconnect. */
  private opens = 0;
  private openListener: ((reconnected: boolean) => void) | null = null;

  constructor(deps: RealtimeDeps) {
    this.deps = deps;
  }

  /** The on/off switch the message store sets. */
  get authenticated(): boolean {
    return this.status !== 'idle' && this.status !== 'closed';
  }

  get isOpen(): boolean {
    return this.status === 'open' && this.socket?.readyState === OPEN;
  }

  setAuthenticated(on: boolean): void {
    if (on) this.signal('switchOn');
    else {
      this.opens = 0;
      this.signal('switchOff');
    }
  }

  /** Connects at once unless a connection is open or on its way; a pending back-off is cut short. */
  connectIfNeeded(): void {
    if (this.authenticated) this.signal('switchOn');
  }

  disconnect(): void {
    this.signal('switchOff');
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

  /** Moves by the table: leaves the old status, then enters the new one (which may signal again). */
  private signal(signal: RealtimeSignal): void {
    const next = nextStatus(this.status, signal);
    if (next === null) return;
    this.leave(this.status, next);
    this.status = next;
    this.enter(next);
  }

  private leave(status: RealtimeStatus, next: RealtimeStatus): void {
    if (status === 'backingOff') this.clearReconnectTimer();
    if (status === 'open') this.stopHeartbeat();
    // The socket goes with every way out of connecting and open, except the one into open.
    if ((status === 'connecting' || status === 'open') && next !== 'open') this.closeSocket();
  }

  private enter(status: RealtimeStatus): void {
    switch (status) {
      case 'fetchingTicket':
        this.requestTicket();
        return;
      case 'connecting':
        this.openSocket();
        return;
      case 'open':
        this.reconnectAttempts = 0;
        this.startHeartbeat();
        this.opens += 1;
        this.openListener?.(this.opens > 1);
        return;
      case 'backingOff':
        this.scheduleReconnect();
        return;
      case 'idle':
      case 'closed':
        // A ticket still on its way opens nothing.
        this.attempt += 1;
        this.reconnectAttempts = 0;
        return;
    }
  }

  private requestTicket(): void {
    const url = this.deps.realtimeUrl();
    if (!url) {
      this.signal('noAddress');
      return;
    }
    this.url = url;
    const attempt = ++this.attempt;
    this.deps.fetchTicket().then(
      (ticket) => {
        if (attempt !== this.attempt) return;
        this.ticket = ticket;
        this.signal('ticketGranted');
      },
      () => {
        if (attempt === this.attempt) this.signal('ticketRefused');
      },
    );
  }

  private openSocket(): void {
    const address = `${this.url}${this.url.includes('?') ? '&' : '?'}ticket=${encodeURIComponent(this.ticket)}`;
    this.ticket = '';
    let socket: SocketLike;
    try {
      socket = this.deps.createSocket(address);
    } catch {
      this.signal('dropped');
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (this.socket === socket) this.signal('opened');
    };
    socket.onmessage = (event) => {
      if (this.socket !== socket) return;
      this.clearPongTimer();
      if (typeof event.data === 'string') this.handleIncoming(event.data);
    };
    socket.onerror = () => {};
    socket.onclose = () => {
      if (this.socket === socket) this.signal('dropped');
    };
  }

  /** Forgets the current socket without letting it report anything more, and closes it. */
  private closeSocket(): void {
    const socket = this.socket;
    this.socket = null;
    if (!socket) return;
    socket.onopen = null;
    socket.onmessage = null;
    socket.onerror = null;
    socket.onclose = null;
    try {
      socket.close();
    } catch {
      // Already gone.
    }
  }

  /** The back-off wait: 1, 2, 4, 8 s, then 10 s for every further attempt, until an open. */
  private scheduleReconnect(): void {
    const delay = backoffDelay(this.reconnectAttempts, this.reconnectBaseMs, this.reconnectMaxMs);
    this.reconnectAttempts += 1;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.signal('retry');
    }, delay);
  }

  private clearReconnectTimer(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private startHeartbeat(): void {
    this.heartbeatTimer = setInterval(() => this.ping(), this.heartbeatMs);
  }

  private stopHeartbeat(): void {
    if (this.heartbeatTimer !== null) clearInterval(this.heartbeatTimer);
    this.heartbeatTimer = null;
    this.clearPongTimer();
  }

  /** A ping; when nothing at all comes back in time the connection is taken for dead and replaced. */
  private ping(): void {
    if (!this.isOpen) return;
    this.sendJson({ type: 'ping', ts: Date.now() });
    if (this.pongTimer !== null) return;
    this.pongTimer = setTimeout(() => {
      this.pongTimer = null;
      this.signal('dropped');
    }, PONG_TIMEOUT_MS);
  }

  private clearPongTimer(): void {
    if (this.pongTimer !== null) clearTimeout(this.pongTimer);
    this.pongTimer = null;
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

/**
 * The realtime channel: one WebSocket per signed-in client at "/api/ws" (and "/ws"), authenticated by
 * the session cookie at the handshake (or a one-time ticket). The service pushes JSON frames to every
 * connection of every member of a conversation; clients send typing marks, delivery acknowledgements
 * and pings.
 */
import type { FastifyInstance, FastifyRequest } from 'fastify';
import type { WebSocket } from 'ws';
import type { Db } from './db/database.ts';
import { sql } from './db/database.ts';
import type { UserRow } from './db/rows.ts';
import { failure } from './envelope.ts';
import { isBlockedEither } from './privacy.ts';
import { SESSION_COOKIE, userForSessionToken } from './security.ts';
import { randomToken, sha256 } from './util.ts';

/** A connection whose unsent data grows past this is cut: a slow client cannot make the server buffer without limit. */
export const MAX_BUFFERED_BYTES = 1024 * 1024;
const HEARTBEAT_MS = 30_000;
const TICKET_TTL_MS = 60_000;
/** Live connections one session may hold at once (a few windows and reconnects, not a flood). */
export const MAX_SOCKETS_PER_SESSION = 8;
/** Timers cannot wait longer than about 24 days; a longer session is checked again when this runs out. */
const MAX_TIMER_MS = 2 ** 31 - 1;

interface Conn {
  socket: WebSocket;
  userId: string;
  username: string;
  sessionHash: string | null;
  alive: boolean;
  expiry: NodeJS.Timeout | null;
}

export class RealtimeHub {
  private readonly db: Db;
  private readonly trustedOrigins: Set<string>;
  private readonly log: (m: string) => void;
  private readonly byUser = new Map<string, Set<Conn>>();
  private readonly tickets = new Map<string, { userId: string; sessionHash: string | null; expires: number }>();
  private heartbeat: NodeJS.Timeout | null = null;

  constructor(db: Db, trustedOrigins: Set<string>, log: (m: string) => void) {
    this.db = db;
    this.trustedOrigins = trustedOrigins;
    this.log = log;
  }

  /** A one-time ticket that opens a connection without a cookie (for clients whose socket cannot carry it). */
  issueTicket(userId: string, sessionToken: string | undefined): { ticket: string; expiresAt: string } {
    const ticket = randomToken(24);
    const expires = Date.now() + TICKET_TTL_MS;
    this.tickets.set(sha256(ticket), { userId, sessionHash: sessionToken ? sha256(sessionToken) : null, expires });
    return { ticket, expiresAt: new Date(expires).toISOString() };
  }

  private authenticate(req: FastifyRequest): { user: UserRow; sessionHash: string | null } | null {
    // The ticket is a credential of its own; a session cookie travels with any page's socket, so it
    // counts only for pages of a trusted origin (or clients that send no Origin at all).
    const ticket = (req.query as Record<string, unknown>).ticket;
    if (typeof ticket === 'string' && ticket.length < 200) {
      const key = sha256(ticket);
      const t = this.tickets.get(key);
      this.tickets.delete(key);
      if (t && t.expires > Date.now()) {
        const user = sql(this.db, 'SELECT * FROM users WHERE id = ?').get(t.userId) as UserRow | undefined;
        const sessionAlive = !t.sessionHash || !!sql(this.db, 'SELECT 1 FROM sessions WHERE token_hash = ?').get(t.sessionHash);
        if (user && sessionAlive) return { user, sessionHash: t.sessionHash };
      }
      return null;
    }
    const origin = req.headers.origin;
    if (typeof origin === 'string' && !this.trustedOrigins.has(origin)) return null;
    const found = userForSessionToken(this.db, req.cookies[SESSION_COOKIE]);
    return found ? { user: found.user, sessionHash: found.tokenHash } : null;
  }

  register(app: FastifyInstance): void {
    const route = (url: string) => {
      app.route({
        method: 'GET',
        url,
        preValidation: async (req, reply) => {
          const auth = this.authenticate(req);
          if (!auth) {
            return reply.code(401).send(failure('UNAUTHORIZED', 'You need to log in first.'));
          }
          if (this.sessionConnections(auth.user.id, auth.sessionHash) >= MAX_SOCKETS_PER_SESSION) {
            return reply.code(429).send(failure('TOO_MANY_CONNECTIONS', 'Too many live connections for this session — close another window first.'));
          }
          (req as FastifyRequest & { realtimeAuth?: typeof auth }).realtimeAuth = auth;
        },
        handler: async (_req, reply) => reply.code(426).send(failure('UPGRADE_REQUIRED', 'Connect with a WebSocket.')),
        wsHandler: (socket: WebSocket, req: FastifyRequest) => {
          const auth = (req as FastifyRequest & { realtimeAuth?: { user: UserRow; sessionHash: string | null } }).realtimeAuth;
          if (!auth) {
            socket.close(4401, 'unauthorized');
            return;
          }
          this.attach(socket, auth.user, auth.sessionHash);
        },
      });
    };
    route('/api/ws');
    route('/ws');
    this.heartbeat = setInterval(() => this.sweep(), HEARTBEAT_MS);
    this.heartbeat.unref();
  }

  private attach(socket: WebSocket, user: UserRow, sessionHash: string | null): void {
    const conn: Conn = { socket, userId: user.id, username: user.username, sessionHash, alive: true, expiry: null };
    let set = this.byUser.get(user.id);
    if (!set) {
      set = new Set();
      this.byUser.set(user.id, set);
    }
    set.add(conn);
    socket.on('pong', () => { conn.alive = true; });
    socket.on('message', (data, isBinary) => {
      if (isBinary) return;
      try {
        this.handleFrame(conn, data.toString());
      } catch (err) {
        this.log(`realtime: frame dropped: ${(err as Error).message}`);
      }
    });
    this.closeAtSessionEnd(conn);
    const drop = () => {
      if (conn.expiry) clearTimeout(conn.expiry);
      const s = this.byUser.get(user.id);
      if (s) {
        s.delete(conn);
        if (!s.size) this.byUser.delete(user.id);
      }
    };
    socket.on('close', drop);
    socket.on('error', () => { drop(); socket.terminate(); });
  }

  /** Connections of this session (or of this user, for one without a session) that are still counted. */
  private sessionConnections(userId: string, sessionHash: string | null): number {
    let n = 0;
    for (const conn of this.byUser.get(userId) ?? []) if (conn.sessionHash === sessionHash) n++;
    return n;
  }

  /** The session's end, or null when the connection has none or it is gone already. */
  private sessionEnd(sessionHash: string): number | null {
    const row = sql(this.db, 'SELECT expires_at FROM sessions WHERE token_hash = ?').get(sessionHash) as { expires_at: string } | undefined;
    return row ? Date.parse(row.expires_at) : null;
  }

  /** A connection lives no longer than its session: it is closed when the session expires. */
  private closeAtSessionEnd(conn: Conn): void {
    if (!conn.sessionHash) return;
    const end = this.sessionEnd(conn.sessionHash);
    const left = end === null ? 0 : end - Date.now();
    if (left <= 0) {
      conn.socket.close(4401, 'session ended');
      return;
    }
    conn.expiry = setTimeout(() => this.closeAtSessionEnd(conn), Math.min(left, MAX_TIMER_MS));
    conn.expiry.unref();
  }

  private handleFrame(conn: Conn, text: string): void {
    if (text === 'ping') {
      this.send(conn, { type: 'pong' });
      return;
    }
    let frame: unknown;
    try {
      frame = JSON.parse(text);
    } catch {
      return;
    }
    if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return;
    const f = frame as Record<string, unknown>;
    switch (f.type) {
      case 'ping':
        this.send(conn, { type: 'pong', ts: typeof f.ts === 'number' ? f.ts : Date.now() });
        return;
      case 'typing': {
        const conversationId = f.conversationId;
        if (typeof conversationId !== 'string' || !this.isMember(conversationId, conn.userId)) return;
        const others = this.memberIds(conversationId).filter((id) => id !== conn.userId && !isBlockedEither(this.db, conn.userId, id));
        this.sendToUsers(others, {
          type: 'typing', conversationId, userId: conn.userId, username: conn.username, isTyping: f.isTyping === true,
        });
        return;
      }
      case 'message.delivered': {
        const { conversationId, messageId } = f;
        if (typeof conversationId !== 'string' || typeof messageId !== 'string') return;
        if (!this.isMember(conversationId, conn.userId)) return;
        const msg = sql(this.db, 'SELECT sender_id FROM messages WHERE id = ? AND conversation_id = ?').get(messageId, conversationId) as
          | { sender_id: string }
          | undefined;
        if (!msg || msg.sender_id === conn.userId || isBlockedEither(this.db, conn.userId, msg.sender_id)) return;
        this.sendToUsers([msg.sender_id], { type: 'message.delivered', conversationId, messageId });
        return;
      }
      default:
        return;
    }
  }

  private isMember(conversationId: string, userId: string): boolean {
    return !!sql(this.db, 'SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?').get(conversationId, userId);
  }

  memberIds(conversationId: string): string[] {
    return (sql(this.db, 'SELECT user_id FROM conversation_members WHERE conversation_id = ?').all(conversationId) as { user_id: string }[]).map(
      (r) => r.user_id,
    );
  }

  private send(conn: Conn, frame: object): void {
    const socket = conn.socket;
    if (socket.readyState !== socket.OPEN) return;
    if (socket.bufferedAmount > MAX_BUFFERED_BYTES) {
      this.log(`realtime: cutting a slow connection of ${conn.username}`);
      socket.terminate();
      return;
    }
    socket.send(JSON.stringify(frame), (err) => {
      if (err) socket.terminate();
    });
  }

  /** Pushes a frame to every open connection of these users. */
  sendToUsers(userIds: Iterable<string>, frame: object): void {
    for (const id of new Set(userIds)) {
      const set = this.byUser.get(id);
      if (!set) continue;
      for (const conn of set) this.send(conn, frame);
    }
  }

  sendToConversation(conversationId: string, frame: object): void {
    this.sendToUsers(this.memberIds(conversationId), frame);
  }

  /** Pushes what one member did (read marks) to the members who have no block with them. */
  sendFromMember(conversationId: string, actorId: string, frame: object): void {
    this.sendToUsers(this.memberIds(conversationId).filter((id) => id === actorId || !isBlockedEither(this.db, actorId, id)), frame);
  }

  connectionCount(userId: string): number {
    return this.byUser.get(userId)?.size ?? 0;
  }

  disconnectSession(sessionHash: string): void {
    for (const set of this.byUser.values()) {
      for (const conn of set) if (conn.sessionHash === sessionHash) conn.socket.close(4401, 'signed out');
    }
  }

  disconnectUser(userId: string): void {
    for (const conn of this.byUser.get(userId) ?? []) conn.socket.close(4401, 'signed out');
  }

  private sweep(): void {
    const now = Date.now();
    for (const [k, t] of this.tickets) if (t.expires < now) this.tickets.delete(k);
    for (const set of this.byUser.values()) {
      for (const conn of set) {
        if (conn.sessionHash && this.sessionEnd(conn.sessionHash) === null) {
          conn.socket.close(4401, 'session ended');
          continue;
        }
        if (!conn.alive) {
          conn.socket.terminate();
          continue;
        }
        conn.alive = false;
        try {
          conn.socket.ping();
        } catch {
          conn.socket.terminate();
        }
      }
    }
  }

  close(): void {
    if (this.heartbeat) clearInterval(this.heartbeat);
    for (const set of this.byUser.values()) for (const conn of set) conn.socket.terminate();
    this.byUser.clear();
  }
}

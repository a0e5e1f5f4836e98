import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { Services } from './context.ts';
import type { UserRow } from './db/rows.ts';
import { forbidden, notSignedIn, ok, type Pagination } from './envelope.ts';
import { Input } from './input.ts';
import { sessionUser } from './security.ts';

/**
 * Who may call an endpoint: anybody, anybody (the user is read when signed in), any signed-in user,
 * or a signed-in user whose email address is verified.
 */
export type Access = 'public' | 'optional' | 'user' | 'verified';

export interface Ctx {
  svc: Services;
  req: FastifyRequest;
  reply: FastifyReply;
  params: Record<string, string>;
  query: Input;
  body: Input;
  /** The signed-in user; null only on public and optional endpoints. */
  user: UserRow | null;
}

export interface AuthedCtx extends Ctx {
  user: UserRow;
}

class Paged {
  readonly result: unknown;
  readonly pagination: Pagination;
  constructor(result: unknown, pagination: Pagination) {
    this.result = result;
    this.pagination = pagination;
  }
}

/** A handler returns its result; wrap it with `paged` to add pagination metadata. */
export function paged(result: unknown, pagination: Pagination): Paged {
  return new Paged(result, pagination);
}

type Handler<C> = (ctx: C) => unknown;

export interface Router {
  get(url: string, access: 'public' | 'optional', handler: Handler<Ctx>): void;
  get(url: string, access: 'user' | 'verified', handler: Handler<AuthedCtx>): void;
  post(url: string, access: 'public' | 'optional', handler: Handler<Ctx>): void;
  post(url: string, access: 'user' | 'verified', handler: Handler<AuthedCtx>): void;
  patch(url: string, access: 'user' | 'verified', handler: Handler<AuthedCtx>): void;
}

export const EMAIL_NOT_VERIFIED_MESSAGE = 'Verify your email address to keep using Velto.';

/** The refusal of anything that needs a verified email address. */
export const emailNotVerified = () => forbidden(EMAIL_NOT_VERIFIED_MESSAGE, 'EMAIL_NOT_VERIFIED');

/** Registers API endpoints under the prefix; each answer is wrapped in the envelope. */
export function createRouter(app: FastifyInstance, svc: Services, prefix = '/api'): Router {
  const add = (method: 'GET' | 'POST' | 'PATCH', url: string, access: Access, handler: Handler<Ctx>) => {
    app.route({
      method,
      url: prefix + url,
      handler: async (req, reply) => {
        const user = access === 'public' ? null : sessionUser(svc.db, req);
        if ((access === 'user' || access === 'verified') && !user) throw notSignedIn();
        if (access === 'verified' && user && !user.email_verified_at) throw emailNotVerified();
        const ctx: Ctx = {
          svc,
          req,
          reply,
          params: (req.params ?? {}) as Record<string, string>,
          query: Input.query(req.query),
          body: method === 'GET' ? Input.body(undefined) : Input.body(req.body),
          user,
        };
        const out = await handler(ctx);
        reply.header('cache-control', 'no-store');
        if (out instanceof Paged) return ok(out.result, out.pagination);
        return ok(out === undefined ? null : out);
      },
    });
  };
  return {
    get: (url: string, access: Access, handler: Handler<never>) => add('GET', url, access, handler as Handler<Ctx>),
    post: (url: string, access: Access, handler: Handler<never>) => add('POST', url, access, handler as Handler<Ctx>),
    patch: (url: string, access: Access, handler: Handler<never>) => add('PATCH', url, access, handler as Handler<Ctx>),
  } as Router;
}

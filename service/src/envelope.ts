import type { FastifyError, FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';

/** Every JSON answer of the API: `{ success, result }` or `{ success: false, error: { code, message, details } }`. */
export interface Pagination {
  nextCursor: string | null;
  hasMore: boolean;
}

export interface Envelope {
  success: boolean;
  result?: unknown;
  error?: { code: string; message: string; details?: unknown };
  metadata?: { pagination?: Pagination };
}

export class ServiceError extends Error {
  readonly status: number;
  readonly code: string;
  readonly details: unknown;
  constructor(status: number, code: string, message: string, details?: unknown) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details ?? null;
  }
}

export const badInput = (message: string, details?: unknown) => new ServiceError(400, 'BAD_REQUEST', message, details);
export const notSignedIn = () => new ServiceError(401, 'UNAUTHORIZED', 'You need to log in first.');
export const forbidden = (message: string, code = 'FORBIDDEN') => new ServiceError(403, code, message);
export const notFound = (message: string, code = 'NOT_FOUND') => new ServiceError(404, code, message);
export const conflict = (message: string, code = 'CONFLICT') => new ServiceError(409, code, message);
export const tooMany = (message: string, code = 'RATE_LIMITED', details?: unknown) => new ServiceError(429, code, message, details);

export function ok(result: unknown, pagination?: Pagination): Envelope {
  const env: Envelope = { success: true, result };
  if (pagination) env.metadata = { pagination };
  return env;
}

export function failure(code: string, message: string, details?: unknown): Envelope {
  return { success: false, error: { code, message, details: details ?? null } };
}

export function sendError(reply: FastifyReply, err: ServiceError): FastifyReply {
  return reply.code(err.status).type('application/json; charset=utf-8').send(failure(err.code, err.message, err.details));
}

/** Turns every failure of a Fastify instance into the envelope with an honest status. */
export function installEnvelopeErrors(app: FastifyInstance, log: (msg: string) => void): void {
  app.setErrorHandler((error: FastifyError | ServiceError, request: FastifyRequest, reply: FastifyReply) => {
    if (error instanceof ServiceError) return sendError(reply, error);
    const status = typeof error.statusCode === 'number' ? error.statusCode : 500;
    if (error.code === 'FST_ERR_CTP_INVALID_MEDIA_TYPE') {
      return sendError(reply, new ServiceError(415, 'UNSUPPORTED_MEDIA_TYPE', 'Send the body as JSON.'));
    }
    if (error.code === 'FST_ERR_CTP_BODY_TOO_LARGE') {
      return sendError(reply, new ServiceError(413, 'PAYLOAD_TOO_LARGE', 'The request body is too large.'));
    }
    if (status >= 400 && status < 500) {
      const message = error.code === 'FST_ERR_CTP_INVALID_JSON_BODY' || error instanceof SyntaxError
        ? 'The request body is not valid JSON.'
        : error.code === 'FST_ERR_CTP_EMPTY_JSON_BODY'
          ? 'The request body is empty.'
          : error.message || 'Bad request.';
      return sendError(reply, new ServiceError(status, status === 400 ? 'BAD_REQUEST' : 'REQUEST_FAILED', message));
    }
    log(`error on ${request.method} ${request.routeOptions?.url ?? request.url.split('?')[0]}: ${error.stack ?? error.message}`);
    return sendError(reply, new ServiceError(500, 'INTERNAL', 'Something went wrong on our side — try again.'));
  });
  app.setNotFoundHandler((request, reply) => {
    sendError(reply, notFound(`No such endpoint: ${request.method} ${request.url.split('?')[0]}`));
  });
}

/** A failure reported by the service. Transport failures and local checks are plain errors. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly code: string | undefined;
  readonly details: unknown;
  /** False for an answer without the service's envelope: a gateway or proxy spoke, not the service. */
  readonly enveloped: boolean;

  constructor(message: string, status: number, code?: string, details?: unknown, enveloped = true) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details;
    this.enveloped = enveloped;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/**
 * True when the service could not be reached: the request never got an answer (a transport
 * failure), or a gateway in front of it answered a server error without the service's envelope
 * (a proxy's empty 502 while the service is stopped).
 */
export function isUnreachable(error: unknown): boolean {
  if (!isApiError(error)) return error instanceof Error || typeof error === 'string';
  return !error.enveloped && error.status >= 500;
}

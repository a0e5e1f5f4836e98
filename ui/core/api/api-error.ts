/** A failure reported by the service. Transport failures and local checks are plain errors. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  readonly code: string | undefined;
  readonly details: unknown;

  constructor(message: string, status: number, code?: string, details?: unknown) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/**
 * True when the service could not be reached: the request never got an answer, or a gateway in front
 * of the service answered for it (the client turns both into plain errors, never an ApiError).
 */
export function isUnreachable(error: unknown): boolean {
  return !isApiError(error) && (error instanceof Error || typeof error === 'string');
}

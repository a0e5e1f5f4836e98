export { ApiError, isApiError, isUnreachable } from './api-error.ts';
export { endpoints, pathSegment, type Endpoint, type EndpointKey, type Id, type Method } from './endpoints.ts';
export {
  buildHeaders,
  buildUrl,
  csrfClearingCookie,
  logout,
  readCsrfToken,
  request,
  requestPaged,
  setEmailNotVerifiedHook,
  type Paged,
  type Pagination,
  type QueryValue,
  type RequestOptions,
  type Target,
} from './client.ts';
export { apiBase, isHosted, loadBridge, transportFetch } from './transport.ts';

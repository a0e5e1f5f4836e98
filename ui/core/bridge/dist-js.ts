// Guest side of the host's HTTP bridge. Loaded on demand, only inside the desktop host.
export async function bridgeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return fetch(input, init);
}

import type { Location } from 'react-router';

/** The location a navigation left on screen underneath, when its history state carries one. */
export function backgroundLocationOf(location: Location): Location | null {
  const state: unknown = location.state;
  if (typeof state !== 'object' || state === null) return null;
  const background = (state as { backgroundLocation?: unknown }).backgroundLocation;
  if (typeof background !== 'object' || background === null) return null;
  const { pathname } = background as Partial<Location>;
  if (typeof pathname !== 'string' || !pathname.startsWith('/')) return null;
  return { search: '', hash: '', state: null, key: 'background', ...(background as Partial<Location>), pathname } as Location;
}

// In-app addresses of playlists.

export const LIBRARY_PATH = '/library';

export function playlistPath(id: string): string {
  return `/library/playlists/${encodeURIComponent(id)}`;
}

export function playlistAddPath(id: string): string {
  return `${playlistPath(id)}/add`;
}

/** True on the playlist's own page or a page below it (its add page), not on another id that merely contains it. */
export function isOnPlaylistPages(pathname: string, id: string): boolean {
  const own = playlistPath(id);
  return pathname === own || pathname.startsWith(`${own}/`);
}

// Where a playlist's own pages are, built on the app's one path module.
import { paths } from '../core/meta/paths.ts';

export const LIBRARY_PATH = paths.library;
export const playlistPath = (id: string): string => paths.playlist(id);
export const playlistAddPath = (id: string): string => paths.playlistAdd(id);

/** True on the playlist's own page or a page below it (its add page), not on another id that merely contains it. */
export function isOnPlaylistPages(pathname: string, id: string): boolean {
  const own = playlistPath(id);
  return pathname === own || pathname.startsWith(`${own}/`);
}

import { PUBLIC_WEB_ORIGIN } from './origins.ts';
import { paths, type PathWithId } from './paths.ts';

const ABSOLUTE_HTTP = /^https?:\/\//i;

/** An address on the public web origin; absolute HTTP(S) URLs pass through unchanged. */
export function publicWebUrl(pathOrUrl?: string | null): string {
  if (!pathOrUrl) return PUBLIC_WEB_ORIGIN;
  if (ABSOLUTE_HTTP.test(pathOrUrl)) return pathOrUrl;
  return PUBLIC_WEB_ORIGIN + (pathOrUrl.startsWith('/') ? pathOrUrl : `/${pathOrUrl}`);
}

/** Makes a picture or page address absolute: scheme-less URLs get HTTPS, paths go on the public web origin. */
export function absoluteUrl(value?: string | null): string | null {
  const text = value?.trim();
  if (!text) return null;
  if (ABSOLUTE_HTTP.test(text)) return text;
  if (text.startsWith('//')) return `https:${text}`;
  return publicWebUrl(text);
}

/** A picture address only when it is absolute http(s); anything else is drawn as initials or a glyph. */
export function safeImageUrl(value: unknown): string | null {
  const text = typeof value === 'string' ? value.trim() : '';
  return text && ABSOLUTE_HTTP.test(text) ? text : null;
}

/** Fills the size placeholders of a cover URL ("{w}x{h}", "{w}", "{h}"), also when they arrive percent-encoded. */
export function sizedArtworkUrl(value?: string | null, size = 300): string | null {
  let url = value?.trim();
  if (!url) return null;
  if (url.includes('%7B') || url.includes('%7b')) {
    try {
      url = decodeURIComponent(url);
    } catch {
      // Not decodable: keep the URL as it came.
    }
  }
  const px = String(size);
  return url.replaceAll('{w}x{h}', `${px}x${px}`).replaceAll('{w}', px).replaceAll('{h}', px);
}

function shareLink(path: PathWithId) {
  return (id: string | number): string => publicWebUrl(path(id));
}

/** Share links: the app's own paths on the public web origin. */
export const profileLink = shareLink(paths.user);
export const postLink = shareLink(paths.post);
export const veltoTrackLink = shareLink(paths.track);
export const catalogTrackLink = shareLink(paths.appleTrack);
export const playlistLink = shareLink(paths.playlist);
export const releaseLink = shareLink(paths.veltoRelease);
export const appleAlbumLink = shareLink(paths.appleAlbum);
export const appleArtistLink = shareLink(paths.appleArtist);

// Origins of the service's public web app (share links, canonical addresses) and of its
// marketing site (default sharing picture). Both are build settings.

const DEFAULT_PUBLIC_WEB_ORIGIN = 'https://app.veltomusic.com';
const DEFAULT_PUBLIC_SITE_ORIGIN = 'https://veltomusic.com';

function origin(value: unknown, fallback: string): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return (text || fallback).replace(/\/+$/, '');
}

export const PUBLIC_WEB_ORIGIN = origin(import.meta.env.VITE_PUBLIC_WEB_ORIGIN, DEFAULT_PUBLIC_WEB_ORIGIN);
export const PUBLIC_SITE_ORIGIN = origin(import.meta.env.VITE_PUBLIC_SITE_ORIGIN, DEFAULT_PUBLIC_SITE_ORIGIN);

/** The sharing picture used when a screen names none. */
export const DEFAULT_SHARE_IMAGE = `${PUBLIC_SITE_ORIGIN}/assets/images/og-image.jpeg`;

export const DEFAULT_DESCRIPTION = 'Velto Music — discover underground music.';

// Origins of the service's public web app (share links, canonical addresses), of its marketing
// site (default sharing picture, the anti-forgery cookie's domain) and of the Apple Music web
// catalogue. All are build settings.

/** An origin from a build setting: trimmed, without trailing slashes, the fallback when unset or blank. */
export function originSetting(value: unknown, fallback: string): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return (text || fallback).replace(/\/+$/, '');
}

export const PUBLIC_WEB_ORIGIN = originSetting(import.meta.env.VITE_PUBLIC_WEB_ORIGIN, 'https://app.veltomusic.com');
export const PUBLIC_SITE_ORIGIN = originSetting(import.meta.env.VITE_PUBLIC_SITE_ORIGIN, 'https://veltomusic.com');
export const APPLE_MUSIC_WEB_ORIGIN = originSetting(import.meta.env.VITE_APPLE_MUSIC_WEB_ORIGIN, 'https://music.apple.com');

/** The sharing picture used when a screen names none. */
export const DEFAULT_SHARE_IMAGE = `${PUBLIC_SITE_ORIGIN}/assets/images/og-image.jpeg`;

export const DEFAULT_DESCRIPTION = 'Velto Music — discover underground music.';

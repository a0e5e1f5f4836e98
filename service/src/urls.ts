import type { Origins } from './context.ts';

/** Kinds of generated picture the storage origin draws from a seed. */
export type ArtKind = 'cover' | 'avatar' | 'post' | 'artist' | 'playlist';

/** Addresses handed out in records. The size template "{w}x{h}" is filled in by the client. */
export function artUrl(o: Origins, kind: ArtKind, seed: string): string {
  return `${o.storage}/art/${kind}/${encodeURIComponent(seed)}/{w}x{h}.svg`;
}

/** A generated picture at a fixed size (post images, which clients show as they are). */
export function fixedArtUrl(o: Origins, kind: ArtKind, seed: string, w: number, h: number): string {
  return `${o.storage}/art/${kind}/${encodeURIComponent(seed)}/${w}x${h}.svg`;
}

export function objectUrl(o: Origins, key: string): string {
  return `${o.storage}/o/${key}`;
}

/** Object keys look like `avatars/<user>/<random>.jpg`; turn a public address back into its key. */
export function objectKeyFromUrl(o: Origins, url: string): string | null {
  const prefix = `${o.storage}/o/`;
  if (!url.startsWith(prefix)) return null;
  const key = url.slice(prefix.length);
  return /^[a-z]+\/[A-Za-z0-9_-]+\/[A-Za-z0-9_-]+\.(jpg|png|webp)$/.test(key) ? key : null;
}

export const audioUrl = (o: Origins, trackId: string) => `${o.streaming}/audio/${trackId}.mp3`;
export const previewUrl = (o: Origins, songId: string) => `${o.streaming}/previews/${songId}.mp3`;
export const momentUrl = (o: Origins, trackId: string) => `${o.streaming}/moments/${trackId}.mp4`;
export const postVideoUrl = (o: Origins, postId: string) => `${o.streaming}/video/${postId}.mp4`;

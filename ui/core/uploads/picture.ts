/** Shrinks and re-encodes a chosen picture on this machine before it is uploaded. */

export interface PictureOptions {
  /** Longest side of the result in pixels (avatars 1024, playlist covers 1200). */
  maxEdge?: number;
  /** JPEG quality, 0 to 1. */
  quality?: number;
}

export const DEFAULT_MAX_EDGE = 1024;
export const DEFAULT_QUALITY = 0.86;

/** The size a picture is drawn at: only ever shrunk, halves rounded up, never below 1 pixel. */
export function targetSize(width: number, height: number, maxEdge: number = DEFAULT_MAX_EDGE): { width: number; height: number } {
  const scale = Math.min(1, maxEdge / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

interface Surface {
  context: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
  encode: (quality: number) => Promise<Blob | null>;
}

function drawingSurface(width: number, height: number): Surface | null {
  if (typeof OffscreenCanvas !== 'undefined') {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    if (!context) return null;
    return {
      context,
      encode: (quality) => canvas.convertToBlob({ type: 'image/jpeg', quality }).catch(() => null),
    };
  }
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d');
  } catch {
    context = null;
  }
  if (!context) return null;
  return {
    context,
    encode: (quality) => new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality)),
  };
}

/** Decodes the file, draws it at most `maxEdge` pixels on its longer side and encodes it as JPEG. */
export async function preparePicture(file: Blob, options: PictureOptions = {}): Promise<Blob> {
  const maxEdge = options.maxEdge ?? DEFAULT_MAX_EDGE;
  const quality = options.quality ?? DEFAULT_QUALITY;
  const bitmap = await createImageBitmap(file);
  let surface: Surface | null;
  try {
    const size = targetSize(bitmap.width, bitmap.height, maxEdge);
    surface = drawingSurface(size.width, size.height);
    if (!surface) throw new Error('Couldnt prep image');
    surface.context.drawImage(bitmap, 0, 0, size.width, size.height);
  } finally {
    bitmap.close();
  }
  const jpeg = await surface.encode(quality);
  if (!jpeg || jpeg.size === 0) throw new Error('Couldnt encode jpeg');
  return jpeg;
}

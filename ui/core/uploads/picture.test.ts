import { afterEach, describe, expect, it, vi } from 'vitest';
import { preparePicture, targetSize } from './picture.ts';

afterEach(() => vi.unstubAllGlobals());

describe('targetSize', () => {
  it.each([
    [4000, 3000, 1024, 1024, 768],
    [3000, 4000, 1024, 768, 1024],
    [3000, 1, 1024, 1024, 1],
    [500, 300, 1024, 500, 300],
    [2400, 1601, 1200, 1200, 801], // 800.5 rounds up
    [1024, 1024, 1024, 1024, 1024],
  ])('%i x %i within %i gives %i x %i', (w, h, edge, tw, th) => {
    expect(targetSize(w, h, edge)).toEqual({ width: tw, height: th });
  });
});

/** A decoded bitmap and an off-screen canvas that records what is drawn. */
function fakeCanvas(encoded: Blob | null) {
  const bitmap = { width: 4000, height: 3000, close: vi.fn() };
  vi.stubGlobal('createImageBitmap', vi.fn(async () => bitmap));
  const drawn: unknown[][] = [];
  const made: { width: number; height: number; options?: unknown }[] = [];
  class FakeOffscreenCanvas {
    constructor(
      public width: number,
      public height: number,
    ) {
      made.push({ width, height });
    }
    getContext() {
      return { drawImage: (...args: unknown[]) => drawn.push(args) };
    }
    convertToBlob(options: unknown) {
      made[made.length - 1]!.options = options;
      return Promise.resolve(encoded);
    }
  }
  vi.stubGlobal('OffscreenCanvas', FakeOffscreenCanvas);
  return { bitmap, drawn, made };
}

describe('preparePicture', () => {
  it('draws at the target size, releases the bitmap and encodes JPEG at the quality', async () => {
    const jpeg = new Blob(['jpeg'], { type: 'image/jpeg' });
    const { bitmap, drawn, made } = fakeCanvas(jpeg);
    await expect(preparePicture(new Blob(['x']))).resolves.toBe(jpeg);
    expect(made[0]).toMatchObject({ width: 1024, height: 768, options: { type: 'image/jpeg', quality: 0.86 } });
    expect(drawn[0]).toEqual([bitmap, 0, 0, 1024, 768]);
    expect(bitmap.close).toHaveBeenCalledOnce();
  });

  it('fails with "Couldnt encode jpeg" when encoding yields nothing', async () => {
    fakeCanvas(null);
    await expect(preparePicture(new Blob(['x']), { maxEdge: 1200 })).rejects.toThrow('Couldnt encode jpeg');
  });

  it('fails with "Couldnt prep image" without a 2-D surface, after releasing the bitmap', async () => {
    const bitmap = { width: 10, height: 10, close: vi.fn() };
    vi.stubGlobal('createImageBitmap', vi.fn(async () => bitmap));
    vi.stubGlobal('OffscreenCanvas', undefined);
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    await expect(preparePicture(new Blob(['x']))).rejects.toThrow('Couldnt prep image');
    expect(bitmap.close).toHaveBeenCalledOnce();
    vi.restoreAllMocks();
  });

  it('passes the decoder error on', async () => {
    vi.stubGlobal('createImageBitmap', vi.fn(async () => Promise.reject(new DOMException('The source image could not be decoded.', 'InvalidStateError'))));
    await expect(preparePicture(new Blob(['x']))).rejects.toThrow('could not be decoded');
  });
});

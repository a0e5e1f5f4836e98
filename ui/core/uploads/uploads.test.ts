import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch, jsonResponse } from '../api/fake-fetch.ts';

const prepared = { size: 100 };
vi.mock('./picture.ts', () => ({
  preparePicture: vi.fn(async () => new Blob(['y'.repeat(prepared.size)], { type: 'image/jpeg' })),
}));

const { changeAvatar, prepareAndUpload, uploadSignupAvatar, uploadToSignedUrl } = await import('./uploads.ts');
const { preparePicture } = await import('./picture.ts');

const STORAGE = 'http://127.0.0.1:8788/uploads/avatars/u1.jpg?sig=abc';
const DESCRIPTOR = { uploadUrl: STORAGE, maxBytes: 1000, objectKey: 'avatars/u1.jpg', avatarUrl: 'http://127.0.0.1:8788/avatars/u1.jpg' };

beforeEach(() => {
  prepared.size = 100;
  document.cookie = 'csrfToken=tok; Path=/';
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.cookie = 'csrfToken=; Path=/; Max-Age=0';
});

describe('uploadToSignedUrl', () => {
  it('puts the bytes with only the content type, no API headers', async () => {
    const seen = installFakeFetch(() => new Response(null, { status: 200 }));
    await uploadToSignedUrl(STORAGE, new Blob(['abc']), 'image/png');
    expect(seen[0]).toMatchObject({ url: STORAGE, method: 'PUT', headers: { 'content-type': 'image/png' } });
    expect(Object.keys(seen[0]!.headers)).toEqual(['content-type']);
    expect(new TextDecoder().decode(seen[0]!.body as ArrayBuffer)).toBe('abc');
  });

  it('fails with the status when storage refuses', async () => {
    installFakeFetch(() => new Response('denied', { status: 403 }));
    await expect(uploadToSignedUrl(STORAGE, new Uint8Array([1]))).rejects.toThrow(new Error('Upload failed (403)'));
  });
});

describe('changeAvatar', () => {
  it('announces, uploads as image/jpeg when no type is given, confirms and returns the address', async () => {
    const seen = installFakeFetch((req) => {
      if (req.url === '/api/me/update') return envelope({ avatarUpload: DESCRIPTOR });
      if (req.url === STORAGE) return new Response(null, { status: 200 });
      return envelope(null);
    });
    await expect(changeAvatar(new Blob(['photo']))).resolves.toBe(DESCRIPTOR.avatarUrl);
    expect(vi.mocked(preparePicture)).toHaveBeenCalledWith(expect.any(Blob), { maxEdge: 1024 });
    expect(seen.map((r) => `${r.method} ${r.url}`)).toEqual(['POST /api/me/update', `PUT ${STORAGE}`, 'PATCH /api/auth/me/avatar']);
    expect(seen[0]?.body).toEqual({ update_avatar: true });
    expect(seen[1]?.headers['content-type']).toBe('image/jpeg');
    expect(seen[2]?.body).toEqual({ objectKey: DESCRIPTOR.objectKey, avatarUrl: DESCRIPTOR.avatarUrl });
  });

  it.each([
    ['no descriptor', () => envelope({}), 100, 'No avatar upload url'],
    ['a descriptor without an address', () => envelope({ avatarUpload: { ...DESCRIPTOR, uploadUrl: '' } }), 100, 'No avatar upload url'],
    ['a picture above maxBytes', () => envelope({ avatarUpload: DESCRIPTOR }), 1001, 'Avatar is too large'],
  ])('%s fails with "%s" before anything is uploaded', async (_name, answer, size, text) => {
    prepared.size = size;
    const seen = installFakeFetch((req) => (req.url === '/api/me/update' ? answer() : jsonResponse(500, null)));
    await expect(changeAvatar(new Blob(['photo']))).rejects.toThrow(new Error(text));
    expect(seen).toHaveLength(1);
  });

  it('passes a refused announcement on as the service error', async () => {
    installFakeFetch(() => failure(403, 'EMAIL_NOT_VERIFIED', 'Verify first'));
    await expect(changeAvatar(new Blob(['photo']))).rejects.toMatchObject({ name: 'ApiError', message: 'Verify first' });
  });
});

describe('uploadSignupAvatar and covers', () => {
  it('uploads with the sign-up descriptor and its content type, then confirms', async () => {
    const seen = installFakeFetch((req) => (req.url === STORAGE ? new Response(null, { status: 204 }) : envelope(null)));
    await expect(uploadSignupAvatar(new Blob(['p']), { ...DESCRIPTOR, contentType: 'image/webp' })).resolves.toBe(DESCRIPTOR.avatarUrl);
    expect(seen.map((r) => r.method)).toEqual(['PUT', 'PATCH']);
    expect(seen[0]?.headers['content-type']).toBe('image/webp');
  });

  it.each([
    [() => uploadSignupAvatar(new Blob(['p']), DESCRIPTOR), 'Avatar is too large'],
    [() => prepareAndUpload(new Blob(['p']), { uploadUrl: STORAGE, maxBytes: 1000 }, 1200, 'Cover image is too large'), 'Cover image is too large'],
  ])('a picture above maxBytes fails with its own text (%#)', async (call, text) => {
    prepared.size = 5000;
    const seen = installFakeFetch(() => new Response(null, { status: 200 }));
    await expect(call()).rejects.toThrow(text);
    expect(seen).toHaveLength(0);
  });
});

import { endpoints, request, transportFetch } from '../api/index.ts';
import { preparePicture } from './picture.ts';

/** Issued by the service in the answer of a call that announces an upload. */
export interface UploadDescriptor {
  uploadUrl: string;
  maxBytes?: number;
  contentType?: string | null;
  /** Avatar uploads. */
  objectKey?: string;
  avatarUrl?: string;
  /** Playlist covers. */
  publicUrl?: string;
}

export const JPEG = 'image/jpeg';

/** One "PUT" of the bytes to a signed storage address, through the same transport as the API. */
export async function uploadToSignedUrl(url: string, bytes: Blob | ArrayBuffer | Uint8Array<ArrayBuffer>, contentType: string = JPEG): Promise<void> {
  // Some web views cannot hand a Blob body to the host; plain bytes cross every transport.
  const body = bytes instanceof Blob ? await bytes.arrayBuffer() : bytes;
  const response = await transportFetch(url, {
    method: 'PUT',
    headers: { 'Content-Type': contentType },
    body,
    credentials: 'omit',
  });
  if (response.status < 200 || response.status > 299) throw new Error(`Upload failed (${response.status})`);
}

/** Puts a prepared picture to the descriptor's address, unless it is larger than the descriptor allows. */
async function uploadPicture(picture: Blob, descriptor: UploadDescriptor, tooLargeText: string): Promise<void> {
  if (typeof descriptor.maxBytes === 'number' && picture.size > descriptor.maxBytes) throw new Error(tooLargeText);
  await uploadToSignedUrl(descriptor.uploadUrl, picture, descriptor.contentType || JPEG);
}

/**
 * Prepares a picture and puts it to the descriptor's address. Shared by avatars and playlist covers,
 * which differ in size limit and in the text shown when the result is still too large.
 */
export async function prepareAndUpload(file: Blob, descriptor: UploadDescriptor, maxEdge: number, tooLargeText: string): Promise<void> {
  await uploadPicture(await preparePicture(file, { maxEdge }), descriptor, tooLargeText);
}

const AVATAR_EDGE = 1024;
const AVATAR_TOO_LARGE = 'Avatar is too large';

async function confirmAvatar(descriptor: UploadDescriptor): Promise<string> {
  await request(endpoints.meAvatar, { body: { objectKey: descriptor.objectKey, avatarUrl: descriptor.avatarUrl } });
  return descriptor.avatarUrl ?? '';
}

/** Profile editing: asks the service for an upload address, uploads, confirms; returns the new address. */
export async function changeAvatar(file: Blob): Promise<string> {
  const picture = await preparePicture(file, { maxEdge: AVATAR_EDGE });
  const answer = await request<{ avatarUpload?: UploadDescriptor | null } | null>(endpoints.meUpdate, { body: { update_avatar: true } });
  const descriptor = answer?.avatarUpload;
  if (!descriptor || !descriptor.uploadUrl) throw new Error('No avatar upload url');
  await uploadPicture(picture, descriptor, AVATAR_TOO_LARGE);
  return confirmAvatar(descriptor);
}

/** Sign-up: uploads with the descriptor of the sign-up answer and confirms; returns the new address. */
export async function uploadSignupAvatar(file: Blob, descriptor: UploadDescriptor): Promise<string> {
  if (!descriptor.uploadUrl) throw new Error('No avatar upload url');
  await prepareAndUpload(file, descriptor, AVATAR_EDGE, AVATAR_TOO_LARGE);
  return confirmAvatar(descriptor);
}

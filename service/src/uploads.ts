/**
 * Direct uploads: the API issues a descriptor with a signed PUT address on the storage origin; the
 * storage origin checks the signature, takes one upload per grant and stores the bytes.
 */
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import type { Services } from './context.ts';
import { sql } from './db/database.ts';
import { objectUrl } from './urls.ts';
import { nowIso, randomToken } from './util.ts';

export const UPLOAD_TTL_MS = 15 * 60 * 1000;
export const AVATAR_MAX_BYTES = 5 * 1024 * 1024;
export const COVER_MAX_BYTES = 8 * 1024 * 1024;

export type UploadPurpose = 'avatar' | 'playlist_cover';

export interface UploadGrant {
  uploadUrl: string;
  maxBytes: number;
  contentType: string;
  objectKey: string;
  publicUrl: string;
}

export function signUpload(key: string, objectKey: string, contentType: string, maxBytes: number, expires: number): string {
  return crypto.createHmac('sha256', key).update(`PUT\n${objectKey}\n${contentType}\n${maxBytes}\n${expires}`).digest('base64url');
}

export function issueUpload(svc: Services, userId: string, purpose: UploadPurpose, targetId: string | null): UploadGrant {
  const folder = purpose === 'avatar' ? 'avatars' : 'covers';
  const owner = (targetId ?? userId).replace(/[^A-Za-z0-9_-]/g, '');
  const objectKey = `${folder}/${owner}/${randomToken(12)}.jpg`;
  const contentType = 'image/jpeg';
  const maxBytes = purpose === 'avatar' ? AVATAR_MAX_BYTES : COVER_MAX_BYTES;
  const expires = Math.floor((Date.now() + UPLOAD_TTL_MS) / 1000);
  sql(svc.db, `INSERT INTO uploads (object_key, user_id, purpose, target_id, content_type, max_bytes, expires_at, created_at)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?)`).run(objectKey, userId, purpose, targetId, contentType, maxBytes, new Date(expires * 1000).toISOString(), nowIso());
  const sig = signUpload(svc.uploadSigningKey, objectKey, contentType, maxBytes, expires);
  const qs = new URLSearchParams({ ct: contentType, max: String(maxBytes), exp: String(expires), sig });
  return {
    uploadUrl: `${svc.origins.storage}/upload/${objectKey}?${qs.toString()}`,
    maxBytes,
    contentType,
    objectKey,
    publicUrl: objectUrl(svc.origins, objectKey),
  };
}

export interface UploadRow {
  object_key: string;
  user_id: string;
  purpose: UploadPurpose;
  target_id: string | null;
  content_type: string;
  max_bytes: number;
  expires_at: string;
  uploaded_at: string | null;
  stored_type: string | null;
  size: number | null;
}

const KEY_FILE = 'upload-signing.key';

/**
 * The data folder's own signing key: made from random bytes on the first start and kept beside the
 * database, readable by its owner only, so no two installations share a key.
 */
export function dataFolderSigningKey(dataDir: string): string {
  const file = path.join(dataDir, KEY_FILE);
  try {
    const kept = fs.readFileSync(file, 'utf8').trim();
    if (kept.length >= 32) return kept;
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== 'ENOENT') throw err;
  }
  const key = crypto.randomBytes(32).toString('base64url');
  fs.writeFileSync(`${file}.tmp`, `${key}\n`, { mode: 0o600 });
  fs.renameSync(`${file}.tmp`, file);
  return key;
}

/** A finished upload of this user for this purpose (and target), or undefined. */
export function finishedUpload(svc: Services, objectKey: string, userId: string, purpose: UploadPurpose, targetId: string | null): UploadRow | undefined {
  const row = sql(svc.db, 'SELECT * FROM uploads WHERE object_key = ?').get(objectKey) as UploadRow | undefined;
  if (!row || row.user_id !== userId || row.purpose !== purpose || !row.uploaded_at) return undefined;
  if (targetId !== null && row.target_id !== targetId) return undefined;
  return row;
}

/** Recognises the picture formats the storage origin keeps, from their first bytes. */
export function sniffImageType(head: Buffer): string | null {
  if (head.length >= 3 && head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return 'image/jpeg';
  if (head.length >= 8 && head.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (head.length >= 12 && head.subarray(0, 4).toString('ascii') === 'RIFF' && head.subarray(8, 12).toString('ascii') === 'WEBP') return 'image/webp';
  return null;
}

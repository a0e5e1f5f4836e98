/** The object-storage origin: signed PUT uploads, the stored objects, and generated artwork. */
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance, FastifyRequest } from 'fastify';
import type { Readable } from 'node:stream';
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { forbidden, installEnvelopeErrors, notFound, ok, ServiceError, badInput } from '../envelope.ts';
import { renderArt } from '../media/art.ts';
import { serveFile } from '../media/serve-file.ts';
import { signUpload, sniffImageType, type UploadRow } from '../uploads.ts';
import type { ArtKind } from '../urls.ts';
import { nowIso, safeEqual } from '../util.ts';
import { openCors } from './open-cors.ts';

const OBJECT_KEY = /^[a-z]+\/[A-Za-z0-9_-]+\/[A-Za-z0-9_-]+\.(jpg|png|webp)$/;
const ART_KINDS = new Set<ArtKind>(['cover', 'avatar', 'post', 'artist', 'playlist']);

export function objectPath(dataDir: string, key: string): string {
  return path.join(dataDir, 'objects', ...key.split('/'));
}

/** Reads at most `limit` bytes of a stream; more than that fails with 413 (the rest is not read). */
async function readLimited(stream: Readable, limit: number): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let total = 0;
  for await (const chunk of stream) {
    const buf = chunk as Buffer;
    total += buf.length;
    if (total > limit) {
      stream.destroy();
      throw new ServiceError(413, 'UPLOAD_TOO_LARGE', `The file is larger than the ${limit} bytes allowed.`);
    }
    chunks.push(buf);
  }
  return Buffer.concat(chunks, total);
}

export function buildStorageOrigin(app: FastifyInstance, svc: Services): void {
  installEnvelopeErrors(app, svc.log);
  openCors(app, { methods: 'GET, HEAD, PUT, OPTIONS', allowHeaders: 'content-type', exposeHeaders: 'content-length, content-type, etag' });
  app.removeAllContentTypeParsers();
  app.addContentTypeParser('*', (_req, payload, done) => done(null, payload));

  app.put('/upload/*', async (req: FastifyRequest, reply) => {
    const key = (req.params as { '*': string })['*'];
    const q = req.query as Record<string, string | undefined>;
    const refuse = () => forbidden('This upload address is not valid or has expired.', 'UPLOAD_SIGNATURE_INVALID');
    if (!OBJECT_KEY.test(key) || !q.ct || !q.max || !q.exp || !q.sig) throw refuse();
    const maxBytes = Number(q.max);
    const expires = Number(q.exp);
    const expected = signUpload(svc.uploadSigningKey, key, q.ct, maxBytes, expires);
    if (!safeEqual(expected, q.sig) || !Number.isFinite(expires) || expires * 1000 < Date.now()) throw refuse();
    const grant = sql(svc.db, 'SELECT * FROM uploads WHERE object_key = ?').get(key) as UploadRow | undefined;
    // The stored expiry holds even for an address whose signature checks out.
    if (!grant || grant.content_type !== q.ct || grant.max_bytes !== maxBytes || !(Date.parse(grant.expires_at) >= Date.now())) throw refuse();

    const declared = String(req.headers['content-type'] ?? '').split(';')[0]!.trim().toLowerCase();
    if (declared !== grant.content_type) {
      throw new ServiceError(415, 'UPLOAD_WRONG_TYPE', `Send the file as ${grant.content_type}.`);
    }
    const length = Number(req.headers['content-length']);
    if (Number.isFinite(length) && length > maxBytes) {
      throw new ServiceError(413, 'UPLOAD_TOO_LARGE', `The file is larger than the ${maxBytes} bytes allowed.`);
    }
    // Claim the grant before reading, so a second PUT with the same signature is refused.
    const claimed = sql(svc.db, 'UPDATE uploads SET uploaded_at = ? WHERE object_key = ? AND uploaded_at IS NULL').run(nowIso(), key);
    if (claimed.changes !== 1) throw forbidden('This upload address has already been used.', 'UPLOAD_SIGNATURE_USED');
    try {
      const bytes = await readLimited(req.body as Readable, maxBytes);
      if (bytes.length === 0) throw badInput('The file is empty.');
      if (sniffImageType(bytes.subarray(0, 16)) !== grant.content_type) {
        throw new ServiceError(415, 'UPLOAD_WRONG_TYPE', `The file is not ${grant.content_type}.`);
      }
      const file = objectPath(svc.options.dataDir, key);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(`${file}.tmp`, bytes);
      fs.renameSync(`${file}.tmp`, file);
      sql(svc.db, 'UPDATE uploads SET stored_type = ?, size = ? WHERE object_key = ?').run(grant.content_type, bytes.length, key);
    } catch (err) {
      sql(svc.db, 'UPDATE uploads SET uploaded_at = NULL WHERE object_key = ?').run(key);
      throw err;
    }
    reply.code(200);
    return ok({ objectKey: key });
  });

  app.get('/o/*', async (req, reply) => {
    const key = (req.params as { '*': string })['*'];
    if (!OBJECT_KEY.test(key)) throw notFound('Object not found');
    const row = sql(svc.db, 'SELECT stored_type FROM uploads WHERE object_key = ? AND stored_type IS NOT NULL').get(key) as
      | { stored_type: string }
      | undefined;
    const file = objectPath(svc.options.dataDir, key);
    if (!row || !fs.existsSync(file)) throw notFound('Object not found');
    reply.header('x-content-type-options', 'nosniff');
    return serveFile(req, reply, file, row.stored_type, { cacheControl: 'public, max-age=31536000, immutable' });
  });

  app.get('/art/:kind/:seed/:size', async (req, reply) => {
    const { kind, seed, size } = req.params as { kind: string; seed: string; size: string };
    const m = /^(\d{1,4})x(\d{1,4})\.svg$/.exec(size);
    if (!ART_KINDS.has(kind as ArtKind) || !m || seed.length > 120) throw notFound('Picture not found');
    const clamp = (n: number) => Math.min(4000, Math.max(1, n));
    const svg = renderArt(kind as ArtKind, seed, clamp(Number(m[1])), clamp(Number(m[2])));
    reply.header('cache-control', 'public, max-age=31536000, immutable');
    reply.header('x-content-type-options', 'nosniff');
    reply.header('content-security-policy', "default-src 'none'; style-src 'unsafe-inline'");
    return reply.type('image/svg+xml').send(svg);
  });
}

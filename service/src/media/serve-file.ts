import fs from 'node:fs';
import type { FastifyReply, FastifyRequest } from 'fastify';

export type ByteRange = { start: number; end: number };

/**
 * Reads a Range header against a file size. Returns null when there is no usable header (serve the
 * whole file), the range when satisfiable, or 'unsatisfiable'. Only the first of several ranges is used.
 */
export function parseRange(header: string | undefined, size: number): ByteRange | null | 'unsatisfiable' {
  if (!header) return null;
  const m = /^bytes=\s*(\d*)\s*-\s*(\d*)\s*(?:,.*)?$/.exec(header.trim());
  if (!m) return null;
  const [, a, b] = m;
  if (a === '' && b === '') return null;
  let start: number;
  let end: number;
  if (a === '') {
    const suffix = Number(b);
    if (suffix === 0) return 'unsatisfiable';
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(a);
    end = b === '' ? size - 1 : Math.min(Number(b), size - 1);
    if (b !== '' && Number(b) < start) return null;
  }
  if (start >= size || size === 0) return 'unsatisfiable';
  return { start, end };
}

/** Answers a GET or HEAD for a file with ranges, validators and caching headers. */
export function serveFile(
  req: FastifyRequest,
  reply: FastifyReply,
  file: string,
  contentType: string,
  opts: { cacheControl: string; etagSalt?: string },
): FastifyReply {
  const stat = fs.statSync(file);
  const size = stat.size;
  const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}${opts.etagSalt ? `-${opts.etagSalt}` : ''}"`;
  reply.header('accept-ranges', 'bytes');
  reply.header('etag', etag);
  reply.header('last-modified', stat.mtime.toUTCString());
  reply.header('cache-control', opts.cacheControl);
  reply.header('content-type', contentType);

  const inm = req.headers['if-none-match'];
  if (typeof inm === 'string' && inm.split(',').map((s) => s.trim().replace(/^W\//, '')).includes(etag)) {
    return reply.code(304).send();
  }

  let range = parseRange(req.headers.range, size);
  const ifRange = req.headers['if-range'];
  if (range && typeof ifRange === 'string' && ifRange !== etag && ifRange !== stat.mtime.toUTCString()) range = null;

  if (range === 'unsatisfiable') {
    reply.header('content-range', `bytes */${size}`);
    reply.removeHeader('content-type');
    return reply.code(416).type('text/plain').send('Range Not Satisfiable');
  }
  const status = range ? 206 : 200;
  const length = range ? range.end - range.start + 1 : size;
  reply.code(status);
  if (range) reply.header('content-range', `bytes ${range.start}-${range.end}/${size}`);
  reply.header('content-length', String(length));
  if (req.method === 'HEAD') {
    // Answer the headers of the GET, with the length the GET would send.
    reply.hijack();
    reply.raw.writeHead(status, reply.getHeaders() as Record<string, string>);
    reply.raw.end();
    return reply;
  }
  return reply.send(range ? fs.createReadStream(file, { start: range.start, end: range.end }) : fs.createReadStream(file));
}

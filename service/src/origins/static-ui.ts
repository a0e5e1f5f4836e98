/** Serves a built UI from the API origin as a single-page app: files by path, index.html for other pages. */
import fs from 'node:fs';
import path from 'node:path';
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import { notFound, sendError } from '../envelope.ts';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.txt': 'text/plain; charset=utf-8',
  '.map': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

export function serveUi(app: FastifyInstance, uiDir: string): void {
  const root = path.resolve(uiDir);
  const index = path.join(root, 'index.html');

  const handler = async (req: FastifyRequest, reply: FastifyReply) => {
    let urlPath: string;
    try {
      urlPath = decodeURIComponent(req.url.split('?')[0] ?? '/');
    } catch {
      return reply.code(404).type('text/plain').send('Not found');
    }
    if (urlPath === '/api' || urlPath.startsWith('/api/')) return sendError(reply, notFound(`No such endpoint: ${req.method} ${urlPath}`));
    const candidate = path.resolve(root, `.${urlPath}`);
    let file = index;
    if (candidate.startsWith(root + path.sep) && fs.existsSync(candidate) && fs.statSync(candidate).isFile()) file = candidate;
    else if (path.extname(urlPath) && urlPath.startsWith('/assets/')) return reply.code(404).type('text/plain').send('Not found');
    if (!fs.existsSync(file)) return reply.code(404).type('text/plain').send('The UI has not been built.');
    const type = TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
    const immutable = file.startsWith(path.join(root, 'assets') + path.sep);
    reply.header('cache-control', immutable ? 'public, max-age=31536000, immutable' : 'no-cache');
    reply.header('x-content-type-options', 'nosniff');
    return reply.type(type).send(fs.createReadStream(file));
  };
  app.get('/*', handler);
  app.get('/', handler);
}

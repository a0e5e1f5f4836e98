/** The streaming origin: song audio, catalogue previews and short videos, with byte ranges. */
import type { FastifyInstance, FastifyReply, FastifyRequest } from 'fastify';
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import { installEnvelopeErrors, notFound, ServiceError } from '../envelope.ts';
import { MediaUnavailableError, momentSpec, postVideoSpec, type MediaSpec } from '../media/media-store.ts';
import { serveFile } from '../media/serve-file.ts';
import { parseJson } from '../util.ts';
import { openCors } from './open-cors.ts';

export const PREVIEW_MS = 30_000;
export const MOMENT_SECONDS = 6;

/** Which file backs an address of this origin, or null when there is none. */
export function mediaSpecFor(svc: Services, folder: string, id: string): MediaSpec | null {
  const db = svc.db;
  switch (folder) {
    case 'audio': {
      const t = sql(db, 'SELECT audio_seed, duration_ms FROM velto_tracks WHERE id = ?').get(id) as { audio_seed: number; duration_ms: number } | undefined;
      return t ? { type: 'audio', seed: t.audio_seed, durationMs: t.duration_ms } : null;
    }
    case 'previews': {
      const s = sql(db, 'SELECT audio_seed, duration_ms FROM catalog_songs WHERE id = ?').get(id) as { audio_seed: number; duration_ms: number } | undefined;
      return s ? { type: 'audio', seed: s.audio_seed, durationMs: Math.min(PREVIEW_MS, s.duration_ms) } : null;
    }
    case 'moments': {
      const t = sql(db, 'SELECT audio_seed FROM velto_tracks WHERE id = ? AND has_moment = 1').get(id) as { audio_seed: number } | undefined;
      return t ? momentSpec(t.audio_seed, MOMENT_SECONDS) : null;
    }
    case 'video': {
      const p = sql(db, 'SELECT media_json FROM posts WHERE id = ?').get(id) as { media_json: string } | undefined;
      const video = p ? parseJson<{ kind: string; seed: string; seconds?: number }[]>(p.media_json, []).find((m) => m.kind === 'video') : undefined;
      return video ? postVideoSpec(video) : null;
    }
    default:
      return null;
  }
}

export function buildStreamingOrigin(app: FastifyInstance, svc: Services): void {
  installEnvelopeErrors(app, svc.log);
  openCors(app, {
    methods: 'GET, HEAD, OPTIONS',
    allowHeaders: 'range, if-range, if-none-match',
    exposeHeaders: 'accept-ranges, content-range, content-length, content-type, etag',
    timing: true,
  });
  const handler = async (req: FastifyRequest, reply: FastifyReply) => {
    const { folder, file } = req.params as { folder: string; file: string };
    const m = /^([A-Za-z0-9_-]{1,80})\.(mp3|mp4)$/.exec(file);
    const ext = folder === 'audio' || folder === 'previews' ? 'mp3' : 'mp4';
    if (!m || m[2] !== ext) throw notFound('Media not found');
    const spec = mediaSpecFor(svc, folder, m[1]!);
    if (!spec) throw notFound('Media not found');
    let path: string;
    try {
      path = await svc.media.ensure(spec);
    } catch (err) {
      if (err instanceof MediaUnavailableError) {
        svc.log(`media: ${err.message}`);
        throw new ServiceError(503, 'MEDIA_UNAVAILABLE', 'This media is not available right now.');
      }
      throw err;
    }
    return serveFile(req, reply, path, ext === 'mp3' ? 'audio/mpeg' : 'video/mp4', { cacheControl: 'public, max-age=86400' });
  };
  app.get('/:folder/:file', handler);
}

/** Builds and starts the three origins of the stand-in service over one database. */
import { EventEmitter } from 'node:events';
import type { AddressInfo } from 'node:net';
import cookie from '@fastify/cookie';
import cors from '@fastify/cors';
import websocket from '@fastify/websocket';
import Fastify, { type FastifyInstance } from 'fastify';
import { defaultOptions, type ServiceOptions } from './config.ts';
import type { Origins, Services } from './context.ts';
import { getMeta, openDatabase } from './db/database.ts';
import { installEnvelopeErrors } from './envelope.ts';
import { startLivingWorld } from './living.ts';
import { MediaStore } from './media/media-store.ts';
import { serveUi } from './origins/static-ui.ts';
import { buildStorageOrigin } from './origins/storage-origin.ts';
import { buildStreamingOrigin } from './origins/streaming-origin.ts';
import { RealtimeHub } from './realtime.ts';
import { createRouter } from './router.ts';
import { registerApiRoutes } from './routes/index.ts';
import { installCsrf, LoginLimiter } from './security.ts';
import { dataFolderSigningKey } from './uploads.ts';
import { allMediaSpecs, finishSeedPasswords, seedWorld } from './seed/seed.ts';

export interface RunningService {
  origins: Origins;
  svc: Services;
  close(): Promise<void>;
}

function newFastify(): FastifyInstance {
  return Fastify({ logger: false, forceCloseConnections: true, bodyLimit: 1024 * 1024, routerOptions: { maxParamLength: 300 } });
}

async function listen(app: FastifyInstance, host: string, port: number): Promise<string> {
  await app.listen({ host, port });
  const address = app.server.address() as AddressInfo;
  const shownHost = host === '0.0.0.0' || host === '::' ? '127.0.0.1' : host.includes(':') ? `[${host}]` : host;
  return `http://${shownHost}:${address.port}`;
}

export async function startService(overrides: Partial<ServiceOptions> = {}): Promise<RunningService> {
  const options: ServiceOptions = { ...defaultOptions(), ...overrides };
  const log = options.quiet ? () => {} : (m: string) => console.log(`[velto-service] ${m}`);
  const db = openDatabase(options.dataDir, options.reset);
  const trustedOrigins = new Set(options.trustedOrigins);
  const media = new MediaStore(options.mediaCacheDir, log);
  const svc: Services = {
    db,
    options,
    uploadSigningKey: options.uploadSigningKey ?? dataFolderSigningKey(options.dataDir),
    origins: { api: '', storage: '', streaming: '' },
    trustedOrigins,
    media,
    realtime: new RealtimeHub(db, trustedOrigins, log),
    limiter: new LoginLimiter(options.loginWindowMs, options.loginLimitPerAccount, options.loginLimitPerAddress),
    log,
    events: new EventEmitter(),
  };

  if (!getMeta(db, 'seeded_at')) {
    const started = Date.now();
    await seedWorld(db, options);
    log(`seeded the ${options.world} demo world in ${Date.now() - started} ms`);
  }

  const api = newFastify();
  const storage = newFastify();
  const streaming = newFastify();
  const apps = [api, storage, streaming];
  let stopLiving: (() => void) | null = null;
  let closed = false;
  const close = async () => {
    if (closed) return;
    closed = true;
    stopLiving?.();
    svc.realtime.close();
    media.close();
    await Promise.allSettled(apps.map((a) => a.close()));
    db.close();
  };

  try {
    await api.register(cookie);
    await api.register(websocket, { options: { maxPayload: 64 * 1024 } });
    await api.register(cors, {
      origin: (origin, cb) => cb(null, !origin ? false : trustedOrigins.has(origin)),
      credentials: true,
      methods: ['GET', 'POST', 'PATCH', 'OPTIONS'],
      allowedHeaders: ['content-type', 'x-csrf-token', 'x-requested-via'],
    });
    installEnvelopeErrors(api, log);
    installCsrf(api, svc);
    svc.realtime.register(api);
    registerApiRoutes(createRouter(api, svc), api, svc);
    if (options.uiDir) serveUi(api, options.uiDir);
    buildStorageOrigin(storage, svc);
    buildStreamingOrigin(streaming, svc);

    svc.origins.api = await listen(api, options.host, options.apiPort);
    svc.origins.storage = await listen(storage, options.host, options.storagePort);
    svc.origins.streaming = await listen(streaming, options.host, options.streamingPort);
    trustedOrigins.add(svc.origins.api);
  } catch (err) {
    await close();
    throw err;
  }

  void finishSeedPasswords(db, options.demoPassword, () => closed).catch((err: Error) => log(`seed passwords: ${err.message}`));
  if (options.living) stopLiving = startLivingWorld(svc);
  if (options.pregenerateMedia) media.pregenerate(allMediaSpecs(db));

  return { origins: { ...svc.origins }, svc, close };
}

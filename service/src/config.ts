import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const projectRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** Everything that shapes one running service. Command-line flags and environment settings end up here. */
export interface ServiceOptions {
  dataDir: string;
  reset: boolean;
  host: string;
  apiPort: number;
  storagePort: number;
  streamingPort: number;
  uiDir: string | null;
  /** Demo users keep posting and messaging while the service runs. */
  living: boolean;
  /** Divides every delay of the living world (tests use a large value). */
  livingPace: number;
  quiet: boolean;
  /** Where generated audio and video are cached; shared between data folders so a reseed is fast. */
  mediaCacheDir: string;
  /**
   * Generate the media of the whole catalogue in the background after start (otherwise on first request).
   * On the command line it follows --no-living unless --pregenerate / --no-pregenerate says otherwise.
   */
  pregenerateMedia: boolean;
  /** "full" is the demo world; "small" is a reduced world for fast tests. */
  world: 'full' | 'small';
  mode: 'development' | 'production';
  demoEmail: string;
  demoPassword: string;
  /** HMAC key of the signed upload addresses; null means the data folder's own generated key. */
  uploadSigningKey: string | null;
  /** Explicit trusted UI origins; the API origin itself is always trusted as well. */
  trustedOrigins: string[];
  /** Log-in attempts allowed per account / per address within the window before 429. */
  loginLimitPerAccount: number;
  loginLimitPerAddress: number;
  loginWindowMs: number;
}

export const DEFAULT_TRUSTED_ORIGINS = ['velto://localhost', 'http://127.0.0.1:5173', 'http://localhost:5173'];

export function defaultOptions(env: NodeJS.ProcessEnv = process.env): ServiceOptions {
  const mode = env.VELTO_SERVICE_MODE === 'production' ? 'production' : 'development';
  const trusted = env.VELTO_TRUSTED_ORIGINS
    ? env.VELTO_TRUSTED_ORIGINS.split(',').map((s) => s.trim()).filter(Boolean)
    : DEFAULT_TRUSTED_ORIGINS;
  return {
    dataDir: path.join(projectRoot, '.data', 'service'),
    reset: false,
    host: '127.0.0.1',
    apiPort: 8787,
    storagePort: 8788,
    streamingPort: 8789,
    uiDir: null,
    living: true,
    livingPace: 1,
    quiet: false,
    mediaCacheDir: env.VELTO_MEDIA_CACHE || path.join(projectRoot, '.data', 'media-cache'),
    pregenerateMedia: true,
    world: 'full',
    mode,
    demoEmail: (env.VELTO_DEMO_EMAIL || 'demo@velto.test').trim().toLowerCase(),
    demoPassword: env.VELTO_DEMO_PASSWORD || 'listen-underground',
    uploadSigningKey: env.VELTO_UPLOAD_SIGNING_KEY || null,
    trustedOrigins: trusted,
    loginLimitPerAccount: 10,
    loginLimitPerAddress: 50,
    loginWindowMs: 15 * 60 * 1000,
  };
}

const USAGE = `Usage: tsx service/src/main.ts [--reset] [--data DIR] [--host 127.0.0.1] [--api-port 8787]
       [--storage-port 8788] [--stream-port 8789] [--ui DIR] [--no-living] [--quiet]
       [--media-cache DIR] [--pregenerate | --no-pregenerate] [--world full|small] [--production]`;

export class UsageError extends Error {}

export function parseArgs(argv: string[], base: ServiceOptions = defaultOptions()): ServiceOptions {
  const o: ServiceOptions = { ...base };
  const take = (i: number, flag: string): string => {
    const v = argv[i + 1];
    if (v === undefined || v.startsWith('--')) throw new UsageError(`${flag} needs a value\n${USAGE}`);
    return v;
  };
  const port = (v: string, flag: string): number => {
    const n = Number(v);
    if (!Number.isInteger(n) || n < 0 || n > 65535) throw new UsageError(`${flag} must be a port number from 0 to 65535`);
    return n;
  };
  let pregenerate: boolean | null = null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    switch (a) {
      case '--reset': o.reset = true; break;
      case '--no-living': o.living = false; break;
      case '--quiet': o.quiet = true; break;
      case '--production': o.mode = 'production'; break;
      case '--pregenerate': pregenerate = true; break;
      case '--no-pregenerate': pregenerate = false; break;
      case '--data': o.dataDir = path.resolve(take(i, a)); i++; break;
      case '--host': o.host = take(i, a); i++; break;
      case '--api-port': o.apiPort = port(take(i, a), a); i++; break;
      case '--storage-port': o.storagePort = port(take(i, a), a); i++; break;
      case '--stream-port': o.streamingPort = port(take(i, a), a); i++; break;
      case '--ui': o.uiDir = path.resolve(take(i, a)); i++; break;
      case '--media-cache': o.mediaCacheDir = path.resolve(take(i, a)); i++; break;
      case '--world': {
        const w = take(i, a);
        if (w !== 'full' && w !== 'small') throw new UsageError('--world must be full or small');
        o.world = w; i++; break;
      }
      case '--help': case '-h': throw new UsageError(USAGE);
      default: throw new UsageError(`Unknown option ${a}\n${USAGE}`);
    }
  }
  // A quiet world (end-to-end runs) does not spend the machine on media nobody asked for yet.
  o.pregenerateMedia = pregenerate ?? o.living;
  return o;
}

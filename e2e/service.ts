// Starts the stand-in service as a child process on free loopback ports with a fresh database.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const projectRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

export interface ServiceOrigins {
  api: string;
  storage: string;
  streaming: string;
}

export interface RunningService {
  origins: ServiceOrigins;
  dataDir: string;
  stop(): Promise<void>;
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const address = srv.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      srv.close(() => resolve(port));
    });
  });
}

export async function startService(extraArgs: string[] = []): Promise<RunningService> {
  const dataDir = mkdtempSync(join(tmpdir(), 'velto-e2e-'));
  const [api, storage, stream] = [await freePort(), await freePort(), await freePort()];
  const args = [
    '--import', 'tsx', join(projectRoot, 'service/src/main.ts'),
    '--reset', '--data', dataDir,
    '--api-port', String(api), '--storage-port', String(storage), '--stream-port', String(stream),
    '--ui', join(projectRoot, 'dist'), '--no-living', '--quiet',
    ...extraArgs,
  ];
  const child: ChildProcess = spawn(process.execPath, args, {
    cwd: projectRoot,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env },
  });
  let log = '';
  const origins = await new Promise<ServiceOrigins>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`service did not start within 180 s\n${log}`)), 180_000);
    child.stdout!.setEncoding('utf8');
    child.stdout!.on('data', (chunk: string) => {
      log += chunk;
      const line = log.split('\n').find((l) => l.startsWith('VELTO_SERVICE_READY '));
      if (line) {
        clearTimeout(timer);
        resolve(JSON.parse(line.slice('VELTO_SERVICE_READY '.length)) as ServiceOrigins);
      }
    });
    child.stderr!.setEncoding('utf8');
    child.stderr!.on('data', (chunk: string) => {
      log += chunk;
      if (process.env.VELTO_E2E_VERBOSE) process.stderr.write(chunk);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`service exited with ${code} before it was ready\n${log}`));
    });
  });
  return {
    origins,
    dataDir,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) child.kill('SIGKILL');
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

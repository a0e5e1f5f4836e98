// Vite's dev server for the flows that run against the development build, on a free loopback port.
import { join } from 'node:path';
import { freePort, projectRoot } from './service';

export interface DevServer {
  origin: string;
  close(): Promise<void>;
}

export async function startDevServer(serviceOrigin: string): Promise<DevServer> {
  // Read by vite.config.ts for the /api proxy.
  process.env.VELTO_SERVICE_ORIGIN = serviceOrigin;
  const { createServer } = await import('vite');
  const port = await freePort();
  const server = await createServer({
    configFile: join(projectRoot, 'vite.config.ts'),
    logLevel: 'warn',
    // The sources do not change during a run: no file watching.
    server: { host: '127.0.0.1', port, strictPort: true, watch: null },
  });
  await server.listen();
  const origin = `http://127.0.0.1:${port}`;
  // The first request of the entry waits for the dependencies to be pre-bundled: let that happen
  // before the first flow's clock starts.
  await fetch(`${origin}/app/main.tsx`).then((r) => r.text());
  return { origin, close: () => server.close() };
}

// Vite's dev server for the flows that run against the development build, on a free loopback port.
import { join } from 'node:path';
import { projectRoot } from './service';

export interface DevServer {
  origin: string;
  close(): Promise<void>;
}

export async function startDevServer(serviceOrigin: string): Promise<DevServer> {
  // Read by vite.config.ts for the /api proxy.
  process.env.VELTO_SERVICE_ORIGIN = serviceOrigin;
  const { createServer } = await import('vite');
  // Chosen by the global setup, which made the service trust it.
  const origin = process.env.VELTO_E2E_DEV_ORIGIN;
  if (!origin) throw new Error('the e2e global setup did not choose the dev server origin');
  const port = Number(new URL(origin).port);
  const server = await createServer({
    configFile: join(projectRoot, 'vite.config.ts'),
    logLevel: 'warn',
    // The sources do not change during a run: no file watching.
    server: { host: '127.0.0.1', port, strictPort: true, watch: null },
  });
  await server.listen();
  // The first request of the entry waits for the dependencies to be pre-bundled: let that happen
  // before the first flow's clock starts.
  await fetch(`${origin}/app/main.tsx`).then((r) => r.text());
  return { origin, close: () => server.close() };
}

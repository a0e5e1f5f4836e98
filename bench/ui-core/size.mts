// Prints what the UI core (API client, session, stores, uploads, store mechanisms) adds to the
// UI bundle: the core alone, minified, with react and zustand left out as shared libraries.
import { build, type Rolldown } from 'vite';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const entry = fileURLToPath(new URL('./entry.ts', import.meta.url));

const result = await build({
  configFile: false,
  logLevel: 'silent',
  root,
  build: {
    write: false,
    minify: true,
    lib: { entry, formats: ['es'], fileName: 'core' },
    rolldownOptions: { external: [/^react/, /^zustand/] },
  },
});
const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
for (const item of outputs.flatMap((o) => o.output)) {
  if (item.type !== 'chunk') continue;
  const bytes = Buffer.byteLength(item.code);
  console.log(`${item.fileName.padEnd(40)} ${String(bytes).padStart(8)} bytes  ${String(gzipSync(item.code, { level: 9 }).length).padStart(8)} gzip`);
}

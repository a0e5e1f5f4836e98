// Prints what the feed's own code adds to the entry script: ui/feed minified, with the libraries and
// every other folder of the app (core, player, catalogue) left out as shared.
import { build, type Rolldown } from 'vite';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const entry = fileURLToPath(new URL('../../ui/feed/index.ts', import.meta.url));

const result = await build({
  configFile: false,
  logLevel: 'silent',
  root,
  build: {
    write: false,
    minify: true,
    lib: { entry, formats: ['es'], fileName: 'feed' },
    rolldownOptions: { external: (id: string) => !id.startsWith('./') && !id.includes('/ui/feed/') && !id.startsWith('\0') && id !== entry },
  },
});
const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
for (const item of outputs.flatMap((o) => o.output)) {
  const code = item.type === 'chunk' ? item.code : item.source;
  const bytes = Buffer.byteLength(code);
  console.log(`feed code: ${item.fileName.padEnd(30)} ${String(bytes).padStart(8)} bytes  ${String(gzipSync(code, { level: 9 }).length).padStart(8)} gzip`);
}

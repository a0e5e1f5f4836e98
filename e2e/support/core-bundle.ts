// Bundles e2e/support/core-entry.ts into one classic script that a test page can load.
import { build, type Rolldown } from 'vite';
import { join } from 'node:path';
import { projectRoot } from '../service';

let cached: Promise<string> | null = null;

export function coreBundle(): Promise<string> {
  cached ??= (async () => {
    const result = await build({
      configFile: false,
      logLevel: 'silent',
      root: projectRoot,
      define: {
        'import.meta.env.VITE_PUBLIC_SITE_ORIGIN': JSON.stringify('https://veltomusic.com'),
        'process.env.NODE_ENV': JSON.stringify('production'),
      },
      build: {
        write: false,
        minify: false,
        lib: { entry: join(projectRoot, 'e2e/support/core-entry.ts'), formats: ['iife'], name: 'VeltoCoreBundle' },
        rolldownOptions: { output: { codeSplitting: false } },
      },
    });
    const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
    const chunk = outputs.flatMap((o) => o.output).find((o) => o.type === 'chunk');
    if (!chunk || chunk.type !== 'chunk') throw new Error('the core bundle produced no script');
    return chunk.code;
  })();
  return cached;
}

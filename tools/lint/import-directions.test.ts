import { ESLint } from 'eslint';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { directionFault } from './import-directions.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const ui = (file: string) => path.join(root, 'ui', file);

describe('import directions', () => {
  it.each([
    ['app/screens.tsx', 'catalog/index.ts', null],
    ['app/app.tsx', 'core/session/session.tsx', null],
    ['catalog/track-page.tsx', 'player/index.ts', null],
    ['catalog/deep/inner/view.tsx', 'profiles/index.ts', null],
    ['player/player-bar.tsx', 'core/kit/icon.tsx', null],
    ['catalog/track-page.test.tsx', 'player/test-support.ts', null],
    ['core/kit/sheet.tsx', 'core/lib/optimistic.ts', null],
    ['test-setup.ts', 'player/player-engine.ts', null],
    ['core/shell/app-shell.tsx', 'player/index.ts', 'ui/core knows no feature'],
    ['core/shell/app-shell.tsx', 'app/screens.tsx', 'nothing imports ui/app'],
    ['core/session/session.test.tsx', 'feed/feed-store.ts', 'ui/core knows no feature'],
    ['player/playable.ts', 'catalog/index.ts', 'the player imports no other feature'],
    ['player/now-playing-panel.tsx', 'profiles/profile-store.ts', 'the player imports no other feature'],
    ['catalog/track-page.tsx', 'player/player-provider.tsx', 'only through its index.ts'],
    ['app/screens.tsx', 'catalog/track-page.tsx', 'only through its index.ts'],
    ['catalog/track-page.tsx', 'player/test-support.ts', 'only through its index.ts'],
    ['feed/feed-store.ts', 'app/routes.tsx', 'nothing imports ui/app'],
  ])('%s importing %s: %s', (from, to, fault) => {
    const found = directionFault(ui(from), ui(to));
    if (fault === null) expect(found).toBeNull();
    else expect(found).toContain(fault);
  });

  it('fails lint for a player file that imports the catalogue, however the path is spelled', async () => {
    const eslint = new ESLint({ cwd: root });
    const code = [
      "import { itemFromVeltoTrack } from '../catalog/index.ts';",
      "export { trackRoute } from '../core/../catalog/music-records.ts';",
      "export const later = () => import('../profiles/index.ts');",
      'export const items = [itemFromVeltoTrack];',
      '',
    ].join('\n');
    const [result] = await eslint.lintText(code, { filePath: ui('player/direction-fixture.ts') });
    const faults = result!.messages.filter((m) => m.ruleId === 'velto/import-directions');
    expect(faults.map((m) => m.line)).toEqual([1, 2, 3]);
  });

  it('lets the same imports pass in the composition root', async () => {
    const eslint = new ESLint({ cwd: root });
    const code = "import { itemFromVeltoTrack } from '../catalog/index.ts';\nexport const items = [itemFromVeltoTrack];\n";
    const [result] = await eslint.lintText(code, { filePath: ui('app/direction-fixture.ts') });
    expect(result!.messages.filter((m) => m.ruleId === 'velto/import-directions')).toEqual([]);
  });
});

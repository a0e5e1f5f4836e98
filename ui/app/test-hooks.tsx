/**
 * Every hook that end-to-end tests and benchmarks reach from outside the page, in one place. None is
 * active in normal use: a test opts in by setting `window.__VELTO_E2E__ = true` before the app loads
 * (Playwright's `addInitScript`), and only then does the app publish anything.
 *
 * - `window.__veltoPlayer`: the player's operations, `state()` and `clock()` snapshots, and
 *   `itemFromVeltoTrack` to turn a service track into a playable item. Used to build queues no screen
 *   builds yet and to time the start of playback.
 *
 * The host's own probes (its test window and screenshot programs) live with the host's tests.
 */
import { useEffect } from 'react';
import { itemFromVeltoTrack } from '../catalog/index.ts';
import { usePlayerControls, usePlayerSnapshots } from '../player/index.ts';

interface TestGlobals {
  __VELTO_E2E__?: unknown;
  __veltoPlayer?: unknown;
}

/** True only when a test asked for the hooks before the app loaded. */
export function testHooksWanted(): boolean {
  return (globalThis as TestGlobals).__VELTO_E2E__ === true;
}

/** Publishes the hooks while mounted, when a test asked for them; draws nothing. */
export function TestHooks(): null {
  const controls = usePlayerControls();
  const snapshots = usePlayerSnapshots();
  useEffect(() => {
    if (!testHooksWanted()) return;
    const g = globalThis as TestGlobals;
    g.__veltoPlayer = { ...controls, ...snapshots, itemFromVeltoTrack };
    return () => {
      delete g.__veltoPlayer;
    };
  }, [controls, snapshots]);
  return null;
}

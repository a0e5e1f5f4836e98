/** What the feed's component tests share. */
import { afterEach, beforeEach, vi } from 'vitest';

/**
 * Media elements that play, pause and load without a real one behind them (the test DOM has none),
 * with every stub, fake timer and stubbed global put back after each test.
 */
export function quietMediaEachTest(): void {
  beforeEach(() => {
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
}

import { useCallback, useEffect, useRef, useState } from 'react';

export interface OneRun {
  /** True from the start of a run until it settles; drives the busy label and the disabled button. */
  running: boolean;
  /** Runs `action` unless a run is under way; a second click in the same frame is dropped as well. */
  run: (action: () => Promise<void>) => Promise<void>;
  /** Whether the screen is still there, for an action that sets state after an await. */
  mounted: () => boolean;
}

/** One run of an action at a time, for buttons that call the service (a double click runs it once). */
export function useOneRun(): OneRun {
  const [running, setRunning] = useState(false);
  // Set before the call, so a second click in the same frame finds it.
  const runningNow = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const run = useCallback(async (action: () => Promise<void>) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    try {
      await action();
    } finally {
      runningNow.current = false;
      if (alive.current) setRunning(false);
    }
  }, []);

  const mounted = useCallback(() => alive.current, []);
  return { running, run, mounted };
}

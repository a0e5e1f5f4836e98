import { useCallback, useEffect, useRef, useState } from 'react';
import { Icon } from '../core/kit/icon.tsx';
import { backoffDelay } from '../core/lib/backoff.ts';
import { useSession } from '../core/session/session.tsx';
import { ProblemPage } from '../core/errors/index.ts';

export const RETRY_FIRST_MS = 1_000;
export const RETRY_MAX_MS = 15_000;

/**
 * Shown instead of the app while the service cannot be reached at start. Nobody is signed out for
 * it: the page asks the service again by itself, waiting longer after each miss, at once when the
 * window gets the focus back or the network returns, and whenever "Try again" is pressed; once the
 * service answers, the app opens where it was.
 */
export function UnreachablePage() {
  const { refresh } = useSession();
  const [trying, setTrying] = useState(false);
  const running = useRef(false);

  const tryNow = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setTrying(true);
    try {
      await refresh();
    } finally {
      running.current = false;
      setTrying(false);
    }
  }, [refresh]);

  useEffect(() => {
    let attempt = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let stopped = false;
    const schedule = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => void tryNow().finally(() => !stopped && schedule()), backoffDelay(attempt, RETRY_FIRST_MS, RETRY_MAX_MS));
      attempt += 1;
    };
    const wake = () => {
      attempt = 0;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      void tryNow().finally(() => !stopped && schedule());
    };
    schedule();
    window.addEventListener('focus', wake);
    window.addEventListener('online', wake);
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      window.removeEventListener('focus', wake);
      window.removeEventListener('online', wake);
    };
  }, [tryNow]);

  return (
    <ProblemPage
      title="Can't reach Velto Music"
      icon="alert-circle"
      text="Check your internet connection and try again. You stay signed in."
      actions={
        <button type="button" className="btn btn-primary" disabled={trying} aria-busy={trying || undefined} onClick={() => void tryNow()}>
          <Icon name="refresh" size={18} />
          Try again
        </button>
      }
    />
  );
}

import { useCallback } from 'react';
import { useNavigate } from 'react-router';

/**
 * Whether the current history entry has an entry of this app behind it. The browser router numbers
 * its entries in the history state (`idx`): 0 for the entry the visit began on, one more per push, the
 * same after a replace. The location key cannot tell this: it stops being "default" after a replace.
 */
export function hasInAppEntryBehind(): boolean {
  const index = (window.history.state as { idx?: unknown } | null)?.idx;
  return typeof index === 'number' && index > 0;
}

/**
 * A "back" action: one step back when the app has an entry behind this one, otherwise (the visit
 * began here, e.g. from a share link, where going back would leave the app) a navigation to
 * `fallback`, replacing the current entry when `replace` is set.
 */
export function useGoBack(fallback: string, options: { replace?: boolean } = {}): () => void {
  const navigate = useNavigate();
  const replace = options.replace ?? false;
  return useCallback(() => {
    if (hasInAppEntryBehind()) void navigate(-1);
    else void navigate(fallback, { replace });
  }, [navigate, fallback, replace]);
}

import type { Services } from './context.ts';

/** Placeholder until the living world lands. */
export function startLivingWorld(_svc: Services): () => void {
  return () => {};
}

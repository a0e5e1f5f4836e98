import { createGeneration } from '../core/lib/generation.ts';

/** Loads and sends remember `messageGeneration.current()` and drop their answer when a reset came between. */
export const messageGeneration = createGeneration();

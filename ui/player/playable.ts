import type { SourceKind } from '../core/meta/paths.ts';

/** What the player plays and the queue holds. Screens that start playback build these. */
export interface PlayableItem {
  id: string;
  name: string;
  artistName: string | null;
  /** May still hold the "{w}x{h}" size template; displays size it themselves. */
  artworkUrl: string | null;
  /** The audio the engine plays; an item without it cannot play. */
  previewUrl: string | null;
  /** Looping video shown behind the cover (velto tracks only). */
  momentUrl: string | null;
  durationMs: number | null;
  hasLyrics: boolean;
  ownerId: string | null;
  source: SourceKind;
  sourceId: string | null;
}

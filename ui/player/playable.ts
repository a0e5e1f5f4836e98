import { textOrNull } from '../core/lib/fields.ts';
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

const SOURCE_KINDS: ReadonlySet<string> = new Set(['velto', 'apple_music', 'spotify', 'deezer']);

function finiteOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function nonEmpty(value: unknown): string | null {
  const text = textOrNull(value);
  return text ? text : null;
}

/**
 * The item as the player keeps it, whatever a caller built: every drawn field a string or null
 * (a name of `{}` becomes empty), the numbers finite, the source one of the known kinds. Not an
 * object: none.
 */
export function toPlayableItem(raw: unknown): PlayableItem | null {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return null;
  const fields = raw as Record<string, unknown>;
  const source = typeof fields.source === 'string' && SOURCE_KINDS.has(fields.source) ? (fields.source as SourceKind) : 'velto';
  return {
    id: textOrNull(fields.id) ?? '',
    name: textOrNull(fields.name) ?? '',
    artistName: nonEmpty(fields.artistName),
    artworkUrl: nonEmpty(fields.artworkUrl),
    previewUrl: nonEmpty(fields.previewUrl),
    momentUrl: nonEmpty(fields.momentUrl),
    durationMs: finiteOrNull(fields.durationMs),
    hasLyrics: fields.hasLyrics === true,
    ownerId: nonEmpty(fields.ownerId),
    source,
    sourceId: nonEmpty(fields.sourceId),
  };
}

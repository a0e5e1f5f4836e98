/**
 * Where a message card leads. Every id from a record goes into a path or an outside address as one
 * percent-encoded segment.
 */
import type { Attachment } from './conversation-model.ts';

const OUTSIDE_SOURCES = ['apple_music', 'spotify', 'deezer'];
const APPLE_MUSIC_WEB_ORIGIN = 'https://music.apple.com';

export type CardTarget = { kind: 'route'; to: string } | { kind: 'outside'; href: string };

function trackPath(id: string, source: string, sourceId: string | null): string {
  if (OUTSIDE_SOURCES.includes(source)) return `/tracks/apple/${encodeURIComponent(sourceId || id)}`;
  return `/tracks/${encodeURIComponent(id)}`;
}

export function cardTarget(card: Attachment): CardTarget | null {
  switch (card.kind) {
    case 'song':
      if (card.sourceId || card.source === 'apple_music') {
        const id = card.entityId || card.sourceId || '';
        const path = trackPath(id, card.source || 'apple_music', card.sourceId);
        return path.endsWith('/') ? null : { kind: 'route', to: path };
      }
      return card.entityId ? { kind: 'route', to: `/tracks/${encodeURIComponent(card.entityId)}` } : null;
    case 'album':
      return card.sourceId ? { kind: 'outside', href: `${APPLE_MUSIC_WEB_ORIGIN}/us/album/${encodeURIComponent(card.sourceId)}` } : null;
    case 'artist':
      return card.sourceId ? { kind: 'outside', href: `${APPLE_MUSIC_WEB_ORIGIN}/us/artist/${encodeURIComponent(card.sourceId)}` } : null;
    case 'profile':
      return card.username ? { kind: 'route', to: `/u/${encodeURIComponent(card.username)}` } : null;
    default:
      return null;
  }
}

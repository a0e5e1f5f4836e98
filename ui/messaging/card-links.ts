/**
 * Where a message card leads. Every id from a record goes into a path or an outside address as one
 * percent-encoded segment (the path builders encode).
 */
import { appleMusicAlbumUrl, appleMusicArtistUrl, paths, songPath } from '../core/meta/paths.ts';
import type { Attachment } from './conversation-model.ts';

export type CardTarget = { kind: 'route'; to: string } | { kind: 'outside'; href: string };

export function cardTarget(card: Attachment): CardTarget | null {
  switch (card.kind) {
    case 'song':
      if (card.sourceId || card.source === 'apple_music') {
        const id = card.entityId || card.sourceId || '';
        return id ? { kind: 'route', to: songPath(id, card.source || 'apple_music', card.sourceId) } : null;
      }
      return card.entityId ? { kind: 'route', to: paths.track(card.entityId) } : null;
    case 'album':
      return card.sourceId ? { kind: 'outside', href: appleMusicAlbumUrl(card.sourceId) } : null;
    case 'artist':
      return card.sourceId ? { kind: 'outside', href: appleMusicArtistUrl(card.sourceId) } : null;
    case 'profile':
      return card.username ? { kind: 'route', to: paths.user(card.username) } : null;
    default:
      return null;
  }
}

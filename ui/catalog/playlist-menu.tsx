import { useCallback, useEffect, useRef, useState } from 'react';
import type { ContextMenuEntry } from '../core/kit/context-menu.tsx';
import { playlistLink } from '../core/meta/links.ts';
import { shareOrCopy } from '../core/meta/share.ts';

const SHARE_HINT_MS = 1800;
export const LINK_COPIED = 'Link copied';

export interface PlaylistMenuOptions {
  /** Whether the viewer owns the playlist (default yes). */
  owner?: boolean;
  shareHint?: string | null;
  onShare: () => void;
  onEdit?: () => void;
  onAddTracks?: () => void;
  onDelete?: () => void;
}

/** Share for everyone; Edit Playlist, Add Tracks and Delete Playlist for the owner; the share hint last. */
export function playlistMenuEntries({ owner = true, shareHint, onShare, onEdit, onAddTracks, onDelete }: PlaylistMenuOptions): ContextMenuEntry[] {
  const entries: ContextMenuEntry[] = [{ label: 'Share', icon: 'share-2', onSelect: onShare, keepOpen: true }];
  if (owner) {
    if (onEdit) entries.push({ label: 'Edit Playlist', onSelect: onEdit });
    if (onAddTracks) entries.push({ label: 'Add Tracks', icon: 'playlist-add', onSelect: onAddTracks });
    if (onDelete) entries.push({ label: 'Delete Playlist', icon: 'trash', danger: true, onSelect: onDelete });
  }
  if (shareHint) entries.push({ kind: 'hint', text: shareHint });
  return entries;
}

/**
 * Sharing from an open playlist menu: after a copy the menu stays open with "Link copied" for
 * 1800 ms; after a system share or any failure it closes.
 */
export function usePlaylistShare(closeMenu: () => void) {
  const [hint, setHint] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const closeRef = useRef(closeMenu);
  useEffect(() => {
    closeRef.current = closeMenu;
  });
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const clearHint = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setHint(null);
  }, []);

  const share = useCallback(async (playlist: { id: string; name?: string | null }) => {
    const outcome = await shareOrCopy(playlist.name || 'Playlist', playlistLink(playlist.id));
    // Shared, cancelled or refused: the menu closes; copied: it shows the hint a while.
    if (outcome !== 'copied') {
      closeRef.current();
      return;
    }
    setHint(LINK_COPIED);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setHint(null);
    }, SHARE_HINT_MS);
  }, []);

  return { hint, share, clearHint };
}

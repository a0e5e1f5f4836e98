/**
 * The player handle that test builds put on `window.__veltoPlayer` (see ui/app/test-hooks.tsx).
 * Declared once here so every spec sees the same shape.
 */
export interface PlayerHook {
  playTrack(item: unknown): void;
  playQueue(items: unknown[], options?: { startIndex?: number; source?: string }): void;
  togglePlay(): void;
  seek(fraction: number): void;
  itemFromVeltoTrack(track: unknown): unknown;
  state(): {
    currentTrack: { id: string; artistName?: string | null } | null;
    queue: Array<{ id: string }>;
    isPlaying: boolean;
    volume: number;
  };
  clock(): { currentTime: number; duration: number };
}

declare global {
  interface Window {
    __VELTO_E2E__?: boolean;
    __veltoPlayer?: PlayerHook;
  }
}

// The player's public pieces: the provider and its hooks, the playable item, the bars and the panel.
export {
  PlayerProvider,
  useHasCurrentTrack,
  usePlayer,
  usePlayerClock,
  usePlayerControls,
  usePlayerSnapshots,
  usePlayerState,
  type PlayerApi,
  type PlayerProviderProps,
} from './player-provider.tsx';
export type { PlayerClock, PlayerOperations, PlayerState, PlayOptions, PlayQueueOptions, RepeatMode } from './player-engine.ts';
export type { PlayableItem } from './playable.ts';
export { PlayerBar } from './player-bar.tsx';
export { MiniPlayerBar } from './mini-player-bar.tsx';
export { NowPlayingPanel, type LyricsSlotProps, type NowPlayingPanelProps } from './now-playing-panel.tsx';
export { KEYBOARD_SHORTCUTS } from './keyboard-shortcuts.ts';
export { KeyboardShortcutsList } from './keyboard-shortcuts-list.tsx';
export { timeText } from './time-text.ts';

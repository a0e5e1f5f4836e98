import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { createPlayerEngine } from './create-engine.ts';
import { useKeyboardShortcuts } from './keyboard-shortcuts.ts';
import { useMediaSession } from './media-session.ts';
import type { PlayerClock, PlayerEngine, PlayerOperations, PlayerState } from './player-engine.ts';

export type PlayerApi = PlayerState & PlayerClock & PlayerOperations;

const PlayerContext = createContext<PlayerEngine | null>(null);

export interface PlayerProviderProps {
  children?: ReactNode;
  /** A ready engine (tests); by default the provider builds the app's one engine. */
  engine?: PlayerEngine;
  /** The signed-in listener, for the listens the engine reports; null while nobody is signed in. */
  viewerId?: string | null;
}

/**
 * Holds the one player of the run. Mount it once, inside the session and the router, so that
 * playback survives every change of screen and sign-out.
 */
export function PlayerProvider({ children, engine: given, viewerId = null }: PlayerProviderProps) {
  const viewer = useRef(viewerId);
  useEffect(() => {
    viewer.current = viewerId;
  }, [viewerId]);
  const [engine] = useState(() => given ?? createPlayerEngine(() => viewer.current));

  useEffect(() => {
    engine.attach();
    return () => engine.detach();
  }, [engine]);

  useMediaSession(engine);
  useKeyboardShortcuts(engine);

  return (
    <PlayerContext.Provider value={engine}>{children}</PlayerContext.Provider>
  );
}

/** The engine itself, for the player's own components. */
export function usePlayerEngine(): PlayerEngine {
  const engine = useContext(PlayerContext);
  if (!engine) throw new Error('usePlayer needs PlayerProvider');
  return engine;
}

function bindOperations(engine: PlayerEngine): PlayerOperations {
  return {
    playTrack: (item, options) => engine.playTrack(item, options),
    playQueue: (items, options) => engine.playQueue(items, options),
    preloadTrack: (itemOrUrl) => engine.preloadTrack(itemOrUrl),
    warm: (url) => engine.warm(url),
    togglePlay: () => engine.togglePlay(),
    skipNext: () => engine.skipNext(),
    skipPrevious: () => engine.skipPrevious(),
    seek: (fraction) => engine.seek(fraction),
    setVolume: (level) => engine.setVolume(level),
    toggleMute: () => engine.toggleMute(),
    toggleShuffle: () => engine.toggleShuffle(),
    cycleRepeat: () => engine.cycleRepeat(),
    jumpToQueuedTrack: (index) => engine.jumpToQueuedTrack(index),
    stop: () => engine.stop(),
  };
}

const operationsByEngine = new WeakMap<PlayerEngine, PlayerOperations>();

function operationsOf(engine: PlayerEngine): PlayerOperations {
  let operations = operationsByEngine.get(engine);
  if (!operations) {
    operations = bindOperations(engine);
    operationsByEngine.set(engine, operations);
  }
  return operations;
}

/** The player's operations only; the object never changes, so it never redraws its reader. */
export function usePlayerControls(): PlayerOperations {
  return operationsOf(usePlayerEngine());
}

/** Reads the player's state and position once, without subscribing (for code outside React's drawing). */
export function usePlayerSnapshots(): { state: () => PlayerState; clock: () => PlayerClock } {
  const engine = usePlayerEngine();
  return useMemo(() => ({ state: () => engine.state.getState(), clock: () => engine.clock.getState() }), [engine]);
}

/** One narrow piece of the player state; redraws only when the selected value changes. */
export function usePlayerState<T>(selector: (state: PlayerState) => T): T {
  return useStore(usePlayerEngine().state, selector);
}

/** One narrow piece of the playback position; it ticks several times a second while playing. */
export function usePlayerClock<T>(selector: (clock: PlayerClock) => T): T {
  return useStore(usePlayerEngine().clock, selector);
}

/**
 * Everything of the player: its state, its position and its operations. It redraws on every tick of
 * the position; screens that show less use the narrow hooks above.
 */
export function usePlayer(): PlayerApi {
  const engine = usePlayerEngine();
  const state = useStore(engine.state);
  const clock = useStore(engine.clock);
  return useMemo(() => ({ ...state, ...clock, ...operationsOf(engine) }), [state, clock, engine]);
}

/** True while an item is loaded (the shell marks itself "playing"). */
export function useHasCurrentTrack(): boolean {
  return usePlayerState((s) => s.currentTrack !== null);
}

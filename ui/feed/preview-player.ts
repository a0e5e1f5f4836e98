/**
 * The post preview player: an audio element of the page's own, apart from the music player, that
 * loops the first 30 s of the active post's preview and falls silent while music plays or a sheet
 * covers the post. Its progress lives in a tiny store so that a tick redraws only the ring.
 */
import { useEffect, useState } from 'react';
import { createStore, type StoreApi } from 'zustand/vanilla';

export const PREVIEW_LOOP_S = 30;

export interface PreviewSnapshot {
  /** Share of the loop played, 0..1. */
  progress: number;
  /** Paused by hand; every change of post or URL clears it. */
  manualPaused: boolean;
}

export type PreviewStore = StoreApi<PreviewSnapshot>;

/** The parts of an audio element the player uses. */
export interface PreviewElement {
  src: string;
  currentTime: number;
  readonly duration: number;
  preload: string;
  play(): Promise<void> | void;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  addEventListener(type: 'timeupdate' | 'ended', listener: () => void): void;
  removeEventListener(type: 'timeupdate' | 'ended', listener: () => void): void;
}

export interface PreviewPlayer {
  readonly store: PreviewStore;
  /** Loads the URL for a post (or empties the element) and starts from 0 after the current event. */
  load(url: string | null): void;
  setMusicPlaying(playing: boolean): void;
  /** A sheet covers the post: pause, and resume when it goes unless paused by hand. */
  setHeld(held: boolean): void;
  /** Pause or resume by hand; nothing happens without a source. */
  toggle(): void;
  /** Listens to the element again after `detach` (a made player listens from the start). */
  attach(): void;
  /** Stops and stops listening, until `attach`. */
  detach(): void;
}

/** The loop length: the clip's own length when shorter than 30 s, else 30 s. */
export function loopLength(duration: number): number {
  return Number.isFinite(duration) && duration > 0 ? Math.min(duration, PREVIEW_LOOP_S) : PREVIEW_LOOP_S;
}

export function createPreviewPlayer(element: PreviewElement): PreviewPlayer {
  const store = createStore<PreviewSnapshot>(() => ({ progress: 0, manualPaused: false }));
  let hasSource = false;
  let musicPlaying = false;
  let held = false;
  let pendingStart: ReturnType<typeof setTimeout> | null = null;
  element.preload = 'auto';

  const play = () => {
    try {
      const started = element.play();
      if (started && typeof started.catch === 'function') started.catch(() => {});
    } catch {
      // A preview that refuses to play leaves the post still.
    }
  };
  const mayPlay = () => hasSource && !musicPlaying && !held && !store.getState().manualPaused;
  const cancelStart = () => {
    if (pendingStart !== null) clearTimeout(pendingStart);
    pendingStart = null;
  };

  const onTimeUpdate = () => {
    const loop = loopLength(element.duration);
    const position = Number.isFinite(element.currentTime) ? Math.max(0, element.currentTime) : 0;
    store.setState({ progress: Math.min(position, loop) / loop });
    if (position >= PREVIEW_LOOP_S) {
      element.currentTime = 0;
      if (mayPlay()) play();
    }
  };
  const onEnded = () => {
    if (store.getState().manualPaused) return;
    element.currentTime = 0;
    if (mayPlay()) play();
  };
  let attached = false;
  const attach = () => {
    if (attached) return;
    attached = true;
    element.addEventListener('timeupdate', onTimeUpdate);
    element.addEventListener('ended', onEnded);
  };
  attach();

  return {
    store,
    load(url) {
      cancelStart();
      store.setState({ manualPaused: false });
      element.pause();
      if (hasSource) {
        element.removeAttribute('src');
        element.load();
      }
      hasSource = false;
      pendingStart = setTimeout(() => {
        pendingStart = null;
        store.setState({ progress: 0 });
        if (!url) return;
        element.src = url;
        hasSource = true;
        element.currentTime = 0;
        if (mayPlay()) play();
      }, 0);
    },
    setMusicPlaying(playing) {
      musicPlaying = playing;
      if (playing) element.pause();
      else if (mayPlay()) play();
    },
    setHeld(next) {
      if (held === next) return;
      held = next;
      if (held) element.pause();
      else if (mayPlay()) play();
    },
    toggle() {
      if (!hasSource) return;
      if (store.getState().manualPaused) {
        store.setState({ manualPaused: false });
        if (mayPlay()) play();
      } else {
        store.setState({ manualPaused: true });
        element.pause();
      }
    },
    attach,
    detach() {
      cancelStart();
      element.pause();
      if (!attached) return;
      attached = false;
      element.removeEventListener('timeupdate', onTimeUpdate);
      element.removeEventListener('ended', onEnded);
      // The web view keeps a media element's player (its pipeline, buffers and sockets) while it
      // holds a source, even after the page let go of the element.
      if (hasSource) {
        element.removeAttribute('src');
        element.load();
        hasSource = false;
      }
    },
  };
}

/**
 * The page's preview player. `postKey` and `url` (none while music plays) reload it; `held` pauses
 * it while a sheet is open. Leaving the page pauses it.
 */
export function usePostPreview(postKey: string | null, url: string | null, musicPlaying: boolean, held: boolean): PreviewPlayer {
  const [player] = useState(() => createPreviewPlayer(new Audio()));
  // Attached in the effect, not only when made: React runs a clean-up and the effect again on a
  // mount in development, and the player kept must still listen after that.
  useEffect(() => {
    player.attach();
    return () => player.detach();
  }, [player]);
  useEffect(() => {
    player.load(url);
  }, [player, postKey, url]);
  useEffect(() => {
    player.setMusicPlaying(musicPlaying);
  }, [player, musicPlaying, postKey]);
  useEffect(() => {
    player.setHeld(held);
  }, [player, held]);
  return player;
}

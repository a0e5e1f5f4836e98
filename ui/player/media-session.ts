import { useEffect } from 'react';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import type { PlayerEngine } from './player-engine.ts';
import type { PlayableItem } from './playable.ts';

/** Default step of the system's "seek backward" and "seek forward" controls. */
export const MEDIA_SEEK_STEP_S = 10;
const ARTWORK_SIZES = [256, 512];

type Handlers = Array<[MediaSessionAction, MediaSessionActionHandler]>;

function mediaSessionOf(nav: Navigator | undefined): MediaSession | null {
  return nav && 'mediaSession' in nav && nav.mediaSession ? nav.mediaSession : null;
}

export function mediaMetadataInit(item: PlayableItem): MediaMetadataInit {
  const artwork = ARTWORK_SIZES.flatMap((size) => {
    const src = sizedArtworkUrl(item.artworkUrl, size);
    return src ? [{ src, sizes: `${size}x${size}` }] : [];
  });
  return { title: item.name || 'Untitled', artist: item.artistName || 'Unknown artist', album: '', artwork };
}

function setAction(session: MediaSession, action: MediaSessionAction, handler: MediaSessionActionHandler | null): void {
  try {
    session.setActionHandler(action, handler);
  } catch {
    // The platform does not know this action.
  }
}

/**
 * Tells the operating system what plays (title, artist, artwork, position) and answers its media
 * controls: play, pause, previous, next and seeking.
 */
export function connectMediaSession(engine: PlayerEngine, nav: Navigator | undefined = globalThis.navigator): () => void {
  const session = mediaSessionOf(nav);
  if (!session) return () => {};
  const MetadataCtor = (globalThis as { MediaMetadata?: typeof MediaMetadata }).MediaMetadata;

  const showTrack = (item: PlayableItem | null) => {
    try {
      session.metadata = item && MetadataCtor ? new MetadataCtor(mediaMetadataInit(item)) : null;
    } catch {
      // Metadata is a courtesy; playback does not depend on it.
    }
  };
  const showPlaying = (playing: boolean, hasItem: boolean) => {
    session.playbackState = hasItem ? (playing ? 'playing' : 'paused') : 'none';
  };
  const showPosition = () => {
    if (typeof session.setPositionState !== 'function') return;
    const { currentTime, duration } = engine.clock.getState();
    try {
      if (duration > 0 && Number.isFinite(duration)) {
        session.setPositionState({ duration, position: Math.min(Math.max(0, currentTime), duration), playbackRate: 1 });
      } else {
        session.setPositionState();
      }
    } catch {
      // A position the platform refuses is simply not shown.
    }
  };

  const handlers: Handlers = [
    ['play', () => engine.resume()],
    ['pause', () => engine.pause()],
    ['previoustrack', () => engine.skipPrevious()],
    ['nexttrack', () => engine.skipNext()],
    ['seekto', (details) => {
      if (typeof details.seekTime === 'number') engine.seekTo(details.seekTime);
    }],
    ['seekbackward', (details) => engine.seekBy(-(details.seekOffset ?? MEDIA_SEEK_STEP_S))],
    ['seekforward', (details) => engine.seekBy(details.seekOffset ?? MEDIA_SEEK_STEP_S)],
  ];
  for (const [action, handler] of handlers) setAction(session, action, handler);

  const initial = engine.state.getState();
  showTrack(initial.currentTrack);
  showPlaying(initial.isPlaying, initial.currentTrack !== null);
  const stopState = engine.state.subscribe((state, previous) => {
    if (state.currentTrack !== previous.currentTrack) showTrack(state.currentTrack);
    if (state.isPlaying !== previous.isPlaying || state.currentTrack !== previous.currentTrack) {
      showPlaying(state.isPlaying, state.currentTrack !== null);
    }
  });
  const stopClock = engine.clock.subscribe((clock, previous) => {
    // Seeks, loads and duration changes; the platform extrapolates the position in between.
    const jumped = Math.abs(clock.currentTime - previous.currentTime) > 1.5;
    if (clock.duration !== previous.duration || jumped || clock.currentTime === 0) showPosition();
  });
  const stopPlaying = engine.state.subscribe((state, previous) => {
    if (state.isPlaying !== previous.isPlaying) showPosition();
  });

  return () => {
    stopState();
    stopClock();
    stopPlaying();
    for (const [action] of handlers) setAction(session, action, null);
    try {
      session.metadata = null;
      session.playbackState = 'none';
    } catch {
      // Nothing to clear.
    }
  };
}

export function useMediaSession(engine: PlayerEngine): void {
  useEffect(() => connectMediaSession(engine), [engine]);
}

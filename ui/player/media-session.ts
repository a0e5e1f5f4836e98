import { useEffect } from 'react';
import { hostMediaControls, MEDIA_MAX_TEXT, type HostMediaAction, type HostMediaControls, type HostNowPlaying } from '../core/bridge/host-media.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import type { PlayerEngine } from './player-engine.ts';
import type { PlayableItem } from './playable.ts';

/** Default step of the system's "seek backward" and "seek forward" controls. */
export const MEDIA_SEEK_STEP_S = 10;
const ARTWORK_SIZES = [256, 512];

type Handlers = Array<[MediaSessionAction, MediaSessionActionHandler]>;
const HOST_ARTWORK_SIZE = 512;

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

function shortText(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/[\u0000-\u001f]/g, ' ').slice(0, MEDIA_MAX_TEXT);
}

/** What the host's controls show: the item, its state and where it stands. */
export function hostNowPlaying(engine: PlayerEngine): HostNowPlaying {
  const { currentTrack: item, isPlaying, queue, repeatMode } = engine.state.getState();
  if (!item) return { track: null, status: 'stopped', positionUs: 0, canNext: false, canPrevious: false };
  const { currentTime, duration } = engine.clock.getState();
  const seconds = duration > 0 && Number.isFinite(duration) ? duration : (item.durationMs ?? 0) / 1000;
  const art = sizedArtworkUrl(item.artworkUrl, HOST_ARTWORK_SIZE);
  const { title, artist } = mediaMetadataInit(item);
  return {
    track: {
      id: item.id,
      title: shortText(title ?? ''),
      artist: shortText(artist ?? ''),
      ...(art && /^https?:\/\//i.test(art) ? { artUrl: art } : {}),
      ...(seconds > 0 ? { lengthUs: Math.round(seconds * 1e6) } : {}),
    },
    status: isPlaying ? 'playing' : 'paused',
    positionUs: Math.max(0, Math.round((Number.isFinite(currentTime) ? currentTime : 0) * 1e6)),
    canNext: queue.length > 0 || repeatMode !== 'off',
    canPrevious: true,
  };
}

/** What an action of the system's controls does to the player. */
export function performMediaAction(engine: PlayerEngine, action: HostMediaAction): void {
  switch (action.action) {
    case 'play':
      return engine.resume();
    case 'pause':
      return engine.pause();
    case 'playPause':
      return engine.togglePlay();
    case 'next':
      return engine.skipNext();
    case 'previous':
      return engine.skipPrevious();
    case 'stop':
      return engine.stop();
    case 'seekTo':
      return engine.seekTo(action.positionUs / 1e6);
  }
}

/**
 * Feeds the host's controls and takes their actions. Reports go one at a time, the latest state
 * winning; a host that refuses a call (one without these controls) is left alone from then on.
 */
function connectHost(engine: PlayerEngine, host: HostMediaControls): () => void {
  let stopped = false;
  let sending = false;
  let dirty = false;
  const send = () => {
    if (stopped) return;
    if (sending) {
      dirty = true;
      return;
    }
    sending = true;
    dirty = false;
    host.report(hostNowPlaying(engine)).then(
      () => {
        sending = false;
        if (dirty) send();
      },
      () => {
        stopped = true;
      },
    );
  };
  const listen = async () => {
    while (!stopped) {
      let action: HostMediaAction | null;
      try {
        action = await host.nextAction();
      } catch {
        stopped = true;
        return;
      }
      if (action && !stopped) performMediaAction(engine, action);
    }
  };

  send();
  void listen();
  const stopState = engine.state.subscribe((state, previous) => {
    if (
      state.currentTrack !== previous.currentTrack ||
      state.isPlaying !== previous.isPlaying ||
      state.queue.length !== previous.queue.length ||
      state.repeatMode !== previous.repeatMode
    ) {
      send();
    }
  });
  const stopClock = engine.clock.subscribe((clock, previous) => {
    // Seeks, loads and duration changes; the host runs the position on in between.
    const jumped = Math.abs(clock.currentTime - previous.currentTime) > 1.5;
    if (clock.duration !== previous.duration || jumped) send();
  });
  return () => {
    stopState();
    stopClock();
    // What the desktop showed goes with the player.
    if (!stopped) void host.report({ track: null, status: 'stopped', positionUs: 0, canNext: false, canPrevious: false }).catch(() => {});
    stopped = true;
  };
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
 * controls: play, pause, previous, next and seeking. Two ways lead there, each used when present:
 * the web view's media session, and the desktop host's own controls (on Linux the host publishes the
 * player on the session bus; it also titles the window after what plays). Where neither exists
 * this does nothing.
 */
export function connectMediaSession(
  engine: PlayerEngine,
  nav: Navigator | undefined = globalThis.navigator,
  host: HostMediaControls | null = hostMediaControls(),
): () => void {
  const stopHost = host ? connectHost(engine, host) : () => {};
  const stopSession = connectWebMediaSession(engine, nav);
  return () => {
    stopHost();
    stopSession();
  };
}

function connectWebMediaSession(engine: PlayerEngine, nav: Navigator | undefined): () => void {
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
    ['play', () => performMediaAction(engine, { action: 'play' })],
    ['pause', () => performMediaAction(engine, { action: 'pause' })],
    ['previoustrack', () => performMediaAction(engine, { action: 'previous' })],
    ['nexttrack', () => performMediaAction(engine, { action: 'next' })],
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

import { endpoints, request, transportFetch } from '../core/api/index.ts';
import { useUiPrefs } from '../core/stores/ui-prefs.ts';
import { ListenTracker } from './listen-tracker.ts';
import { PlayerEngine } from './player-engine.ts';
import { Prefetcher } from './prefetcher.ts';

/**
 * Builds the app's engine: one audio element, the play report through `veltoTrackPlay`, warm-ups
 * through the API client's transport, initial values from the UI preferences (read once, now).
 */
export function createPlayerEngine(viewerId: () => string | null): PlayerEngine {
  const prefs = useUiPrefs.getState();
  const tracker = new ListenTracker({
    viewerId,
    report: (trackId, body) => request(endpoints.veltoTrackPlay(trackId), { body }),
  });
  const prefetcher = new Prefetcher({
    fetch: (url, init) => transportFetch(url, init),
    createAudio: () => new Audio(),
  });
  return new PlayerEngine({
    audio: new Audio(),
    tracker,
    prefetcher,
    initial: { volume: prefs.defaultVolume, shuffle: prefs.shuffle, repeat: prefs.repeat },
    preloadEnabled: () => useUiPrefs.getState().preloadTracks,
  });
}

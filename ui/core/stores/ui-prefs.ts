import { createPersistedStore } from './persist.ts';
import { clearShellLayout } from './shell-layout.ts';

export const UI_PREFS_KEY = 'velto-ui-preferences';

export type RepeatMode = 'off' | 'all' | 'one';
export type HourCycle = '12' | '24';

export interface UiPrefsState {
  defaultVolume: number;
  shuffle: boolean;
  repeat: RepeatMode;
  preloadTracks: boolean;
  showClock: boolean;
  hourCycle: HourCycle;
  layoutLocked: boolean;
  /** System notifications of new messages while the desktop app is in the background. */
  messageNotifications: boolean;
  /** Not persisted: a change tells the shell to go back to its default widths. */
  layoutEpoch: number;

  setDefaultVolume: (volume: number) => void;
  setShuffle: (shuffle: boolean) => void;
  setRepeat: (repeat: RepeatMode) => void;
  setPreloadTracks: (preload: boolean) => void;
  setShowClock: (show: boolean) => void;
  setHourCycle: (cycle: HourCycle) => void;
  setLayoutLocked: (locked: boolean) => void;
  setMessageNotifications: (on: boolean) => void;
  /** Clears the stored shell layout and bumps `layoutEpoch`. */
  resetLayout: () => void;
}

type PersistedPrefs =
  | 'showClock'
  | 'hourCycle'
  | 'layoutLocked'
  | 'defaultVolume'
  | 'shuffle'
  | 'repeat'
  | 'preloadTracks'
  | 'messageNotifications';

export const UI_PREFS_DEFAULTS = {
  defaultVolume: 0.85,
  shuffle: false,
  repeat: 'off',
  preloadTracks: true,
  showClock: true,
  hourCycle: '12',
  layoutLocked: false,
  messageNotifications: true,
  layoutEpoch: 0,
} as const satisfies Partial<UiPrefsState>;

const REPEAT_MODES: readonly RepeatMode[] = ['off', 'all', 'one'];

function clampVolume(volume: number): number {
  return Math.min(1, Math.max(0, volume));
}

/** Stored values of the wrong kind are left at their defaults. */
function acceptStored(stored: Partial<Record<PersistedPrefs, unknown>>): Partial<Pick<UiPrefsState, PersistedPrefs>> {
  const out: Partial<Pick<UiPrefsState, PersistedPrefs>> = {};
  const { defaultVolume, shuffle, repeat, preloadTracks, showClock, hourCycle, layoutLocked, messageNotifications } = stored;
  if (typeof defaultVolume === 'number' && Number.isFinite(defaultVolume)) out.defaultVolume = clampVolume(defaultVolume);
  if (typeof shuffle === 'boolean') out.shuffle = shuffle;
  if (typeof repeat === 'string' && (REPEAT_MODES as readonly string[]).includes(repeat)) out.repeat = repeat as RepeatMode;
  if (typeof preloadTracks === 'boolean') out.preloadTracks = preloadTracks;
  if (typeof showClock === 'boolean') out.showClock = showClock;
  if (hourCycle === '12' || hourCycle === '24') out.hourCycle = hourCycle;
  if (typeof layoutLocked === 'boolean') out.layoutLocked = layoutLocked;
  if (typeof messageNotifications === 'boolean') out.messageNotifications = messageNotifications;
  return out;
}

export const useUiPrefs = createPersistedStore<UiPrefsState, PersistedPrefs>(
  {
    key: UI_PREFS_KEY,
    fields: ['showClock', 'hourCycle', 'layoutLocked', 'defaultVolume', 'shuffle', 'repeat', 'preloadTracks', 'messageNotifications'],
    accept: acceptStored,
  },
  (set) => ({
    ...UI_PREFS_DEFAULTS,
    setDefaultVolume: (volume) => set({ defaultVolume: Number.isFinite(volume) ? clampVolume(volume) : UI_PREFS_DEFAULTS.defaultVolume }),
    setShuffle: (shuffle) => set({ shuffle }),
    setRepeat: (repeat) => set({ repeat }),
    setPreloadTracks: (preloadTracks) => set({ preloadTracks }),
    setShowClock: (showClock) => set({ showClock }),
    setHourCycle: (hourCycle) => set({ hourCycle }),
    setLayoutLocked: (layoutLocked) => set({ layoutLocked }),
    setMessageNotifications: (messageNotifications) => set({ messageNotifications }),
    resetLayout: () => {
      clearShellLayout();
      set((state) => ({ layoutEpoch: state.layoutEpoch + 1 }));
    },
  }),
);

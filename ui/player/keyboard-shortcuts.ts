import { useEffect } from 'react';
import type { PlayerEngine } from './player-engine.ts';

export const KEY_SEEK_STEP_S = 5;
export const KEY_VOLUME_STEP = 0.1;

/** The shortcuts as the settings screen lists them. */
export const KEYBOARD_SHORTCUTS: ReadonlyArray<{ keys: string; action: string }> = [
  { keys: 'Space', action: 'Play or pause' },
  { keys: '← / →', action: `Back or forward ${KEY_SEEK_STEP_S} seconds` },
  { keys: '↑ / ↓', action: 'Volume up or down' },
  { keys: 'M', action: 'Mute or unmute' },
];

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'email', 'password', 'url', 'tel', 'number', 'date', 'datetime-local', 'month', 'time', 'week']);
/** Roles whose own keyboard handling the shortcuts must not steal. */
const CONTROL_ROLES = new Set(['button', 'link', 'checkbox', 'switch', 'radio', 'slider', 'spinbutton', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'option', 'tab', 'combobox', 'listbox', 'textbox', 'searchbox', 'treeitem', 'gridcell']);

/** Keys that scroll or page through a feed (`role="feed"`) or a log such as a message list (`role="log"`) while focus is inside it. */
const SCROLLING_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);
const SCROLLING_REGIONS = '[role="feed"], [role="log"]';

/**
 * True when the key belongs to whatever has focus: text fields, controls, dialogs and menus, and
 * inside a feed or a log the keys that move through it.
 */
export function keyBelongsToTarget(target: EventTarget | null, key?: string): boolean {
  if (!(target instanceof Element)) return false;
  if (key !== undefined && SCROLLING_KEYS.has(key) && target.closest(SCROLLING_REGIONS)) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  // A dialog keeps its keys unless it passes them on (the full player in narrow windows).
  if (target.closest('[contenteditable=""], [contenteditable="true"], [role="dialog"]:not([data-pass-keys]), [role="menu"], [role="listbox"]')) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'BUTTON' || tag === 'A' || tag === 'SUMMARY' || tag === 'VIDEO' || tag === 'AUDIO') return true;
  if (tag === 'INPUT') {
    const type = (target as HTMLInputElement).type;
    return TEXT_INPUT_TYPES.has(type) || type === 'range' || type === 'checkbox' || type === 'radio' || type === 'button' || type === 'submit';
  }
  const role = target.getAttribute('role');
  return role !== null && CONTROL_ROLES.has(role);
}

function stepVolume(volume: number, step: number): number {
  return Math.round(Math.min(1, Math.max(0, volume + step)) * 100) / 100;
}

/** Handles one key press; true when the player took it. */
export function handlePlayerKey(engine: PlayerEngine, event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return false;
  if (keyBelongsToTarget(event.target, event.key)) return false;
  const { currentTrack, volume } = engine.state.getState();
  if (!currentTrack) return false;
  switch (event.key) {
    case ' ':
    case 'Spacebar':
      if (event.repeat) return true;
      engine.togglePlay();
      return true;
    case 'ArrowLeft':
      engine.seekBy(-KEY_SEEK_STEP_S);
      return true;
    case 'ArrowRight':
      engine.seekBy(KEY_SEEK_STEP_S);
      return true;
    case 'ArrowUp':
      engine.setVolume(stepVolume(volume, KEY_VOLUME_STEP));
      return true;
    case 'ArrowDown':
      engine.setVolume(stepVolume(volume, -KEY_VOLUME_STEP));
      return true;
    case 'm':
    case 'M':
      if (event.shiftKey || event.repeat) return event.repeat;
      engine.toggleMute();
      return true;
    default:
      return false;
  }
}

/** Space, the arrow keys and M control the player while a track is loaded and focus is not in a field or control. */
export function useKeyboardShortcuts(engine: PlayerEngine): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (handlePlayerKey(engine, event)) event.preventDefault();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [engine]);
}

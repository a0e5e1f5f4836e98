import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useUiPrefs } from '../stores/ui-prefs.ts';
import { Clock, formatClock } from './clock.tsx';

afterEach(() => {
  vi.useRealTimers();
  act(() => {
    useUiPrefs.getState().setShowClock(true);
    useUiPrefs.getState().setHourCycle('12');
  });
});

describe('formatClock', () => {
  it.each([
    [new Date(2025, 0, 1, 0, 5), '12', 'en-US', '12:05 AM'],
    [new Date(2025, 0, 1, 15, 7), '12', 'en-US', '3:07 PM'],
    [new Date(2025, 0, 1, 0, 5), '24', 'en-US', '00:05'],
    [new Date(2025, 0, 1, 23, 59), '24', 'en-GB', '23:59'],
  ] as const)('%s on the %s-hour cycle in %s', (date, cycle, locale, expected) => {
    expect(formatClock(date, cycle, locale)).toBe(expected);
  });
});

describe('Clock', () => {
  it('ticks every 15 s, follows the hour cycle at once and keeps the time it appeared', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 0, 1, 13, 59, 50));
    render(<Clock />);
    const time = screen.getByText(formatClock(new Date(2025, 0, 1, 13, 59), '12'));
    const appeared = time.getAttribute('datetime');
    expect(appeared).toBe(new Date(2025, 0, 1, 13, 59, 50).toISOString());
    act(() => vi.advanceTimersByTime(15_000));
    expect(time).toHaveTextContent(formatClock(new Date(2025, 0, 1, 14, 0), '12'));
    act(() => useUiPrefs.getState().setHourCycle('24'));
    expect(time).toHaveTextContent(formatClock(new Date(2025, 0, 1, 14, 0), '24'));
    expect(time.getAttribute('datetime')).toBe(appeared);
  });

  it('is hidden while the preference is off', () => {
    act(() => useUiPrefs.getState().setShowClock(false));
    const { container } = render(<Clock />);
    expect(container.querySelector('time')).toBeNull();
  });
});

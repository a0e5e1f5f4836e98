import { useEffect, useState } from 'react';
import { dateFormat } from '../lib/date-format.ts';
import { useUiPrefs, type HourCycle } from '../stores/ui-prefs.ts';
import styles from './clock.module.css';

const TICK_MS = 15_000;

/** Hour and two-digit minute in the user's locale, on a 12- or 24-hour cycle. */
export function formatClock(date: Date, cycle: HourCycle, locale?: string): string {
  return dateFormat({ hour: 'numeric', minute: '2-digit', hourCycle: cycle === '12' ? 'h12' : 'h23' }, locale).format(date);
}

/** The time of day, while the "Show clock" preference is on. */
export function Clock({ className }: { className?: string }) {
  const showClock = useUiPrefs((state) => state.showClock);
  return showClock ? <ClockTime className={className} /> : null;
}

function ClockTime({ className }: { className?: string }) {
  const hourCycle = useUiPrefs((state) => state.hourCycle);
  const [since] = useState(() => new Date());
  const [now, setNow] = useState(since);

  useEffect(() => {
    setNow(new Date());
    const timer = window.setInterval(() => setNow(new Date()), TICK_MS);
    return () => window.clearInterval(timer);
  }, []);

  return (
    <time className={[styles.clock, className].filter(Boolean).join(' ')} dateTime={since.toISOString()}>
      {formatClock(now, hourCycle)}
    </time>
  );
}

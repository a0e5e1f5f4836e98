/**
 * Date formatters of a locale, each built once: building one costs about a millisecond, far more
 * than formatting, and lists and the shell format on every redraw.
 */
const formats = new Map<string, Intl.DateTimeFormat>();

/** The formatter for these options in `locale` (the user's own when not given). */
export function dateFormat(options: Intl.DateTimeFormatOptions, locale?: string): Intl.DateTimeFormat {
  const key = JSON.stringify([locale ?? null, options]);
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    formats.set(key, format);
  }
  return format;
}

/**
 * A function formatting a time (ms since the epoch) with these options in the user's locale; it
 * looks its formatter up once, on first use, so lists that format on every redraw skip the lookup.
 */
export function localeFormat(options: Intl.DateTimeFormatOptions): (at: number) => string {
  let format: Intl.DateTimeFormat | null = null;
  return (at) => (format ??= dateFormat(options)).format(at);
}

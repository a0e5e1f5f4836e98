/**
 * Offers a link to the system share dialog, or copies it where there is none. Resolves "shared",
 * "copied" (the caller shows its "Link copied" hint) or "none" (cancelled, refused or unavailable).
 */
export type ShareOutcome = 'shared' | 'copied' | 'none';

export async function shareOrCopy(title: string, url: string): Promise<ShareOutcome> {
  try {
    if (typeof navigator.share === 'function') {
      await navigator.share({ title, url });
      return 'shared';
    }
    if (!navigator.clipboard) return 'none';
    await navigator.clipboard.writeText(url);
    return 'copied';
  } catch {
    // A cancelled share or a refused clipboard changes nothing.
    return 'none';
  }
}

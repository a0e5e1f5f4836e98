/**
 * Shares a link through the system share sheet when there is one, otherwise copies it to the
 * clipboard. Resolves with what happened; a cancelled share or a refused clipboard rejects.
 */
export async function shareOrCopy(title: string, url: string): Promise<'shared' | 'copied'> {
  if (typeof navigator.share === 'function') {
    await navigator.share({ title, url });
    return 'shared';
  }
  if (!navigator.clipboard) throw new Error('Nothing to share with');
  await navigator.clipboard.writeText(url);
  return 'copied';
}

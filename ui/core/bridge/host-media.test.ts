import { describe, expect, it, vi } from 'vitest';
import { decodeHostMediaAction, hostMediaControls } from './host-media.ts';

describe('host media controls', () => {
  it.each([
    [{ action: 'playPause' }, { action: 'playPause' }],
    [{ action: 'seekTo', positionUs: 5 }, { action: 'seekTo', positionUs: 5 }],
    [{ action: 'seekTo' }, null],
    [{ action: 'seekTo', positionUs: -1 }, null],
    [{ action: 'seekTo', positionUs: Number.NaN }, null],
    [{ action: 'eject' }, null],
    [{ action: 7 }, null],
    [null, null],
    ['next', null],
  ])('reads the answer %j as %j', (answer, expected) => {
    expect(decodeHostMediaAction(answer)).toEqual(expected);
  });

  it('exist only inside the host, and call its two operations', async () => {
    expect(hostMediaControls(undefined)).toBeNull();
    expect(hostMediaControls({ origins: {} })).toBeNull();
    const invoke = vi.fn(async (op: string) => (op === 'mediaNextAction' ? { action: 'next' } : null));
    const controls = hostMediaControls({ invoke })!;
    const state = { track: null, status: 'stopped' as const, positionUs: 0, canNext: false, canPrevious: false };
    await controls.report(state);
    expect(await controls.nextAction()).toEqual({ action: 'next' });
    expect(invoke.mock.calls).toEqual([['mediaUpdate', state], ['mediaNextAction']]);
  });
});

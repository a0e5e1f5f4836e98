import { beforeEach, describe, expect, it, vi } from 'vitest';
import { sendCrashReport, sendSettingsReport, sendUserReport } from './reports.ts';

const { request } = vi.hoisted(() => ({ request: vi.fn() }));
vi.mock('../api/index.ts', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api/index.ts')>()),
  request,
}));

beforeEach(() => {
  request.mockReset();
  request.mockResolvedValue(null);
});

describe('report senders', () => {
  it.each(['feedback', 'issue'] as const)('sends %s from settings with the trimmed text', async (kind) => {
    await sendSettingsReport(kind, '  love the lyrics view \n', 'u1');
    expect(request).toHaveBeenCalledWith(expect.objectContaining({ path: '/reports/create' }), {
      method: 'POST',
      body: { targetType: 'other', targetId: 'u1', reason: 'love the lyrics view', reportedUserId: 'u1', content: { kind, source: 'settings' } },
    });
  });

  it('leaves the error message out of a crash report when there is none', async () => {
    await sendCrashReport(' x ', 'u1', null, 'velto://localhost/home');
    expect(request.mock.calls[0]![1].body.content).toEqual({ kind: 'issue', source: 'error_boundary', pageUrl: 'velto://localhost/home' });
  });

  it.each([
    ['ada', { username: 'ada' }],
    [null, {}],
  ])('files a user report against the user (username %j)', async (username, content) => {
    await sendUserReport('u9', username, '  spam account \n');
    expect(request).toHaveBeenCalledWith(expect.objectContaining({ path: '/reports/create' }), {
      method: 'POST',
      body: { targetType: 'user', targetId: 'u9', reportedUserId: 'u9', reason: 'spam account', content },
    });
  });

  it('passes a refusal on to the caller', async () => {
    request.mockRejectedValue(new Error('Too many reports'));
    await expect(sendSettingsReport('issue', 'x', 'u1')).rejects.toThrow('Too many reports');
  });
});

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunningService } from '../server.ts';
import { startTestService } from '../test-support.ts';

let service: RunningService;
let ui: string;

beforeAll(async () => {
  ui = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-ui-'));
  fs.mkdirSync(path.join(ui, 'assets'));
  fs.writeFileSync(path.join(ui, 'index.html'), '<!doctype html><title>app</title>');
  fs.writeFileSync(path.join(ui, 'assets', 'index-abc.js'), 'console.log(1)');
  fs.writeFileSync(path.join(os.tmpdir(), 'velto-secret.txt'), 'secret');
  service = await startTestService({ uiDir: ui });
});
afterAll(async () => {
  await service?.close();
});

describe('serving the built UI', () => {
  it.each([
    ['/', 200, 'text/html', '<title>app</title>'],
    ['/library/playlists/pl_1', 200, 'text/html', '<title>app</title>'],
    ['/assets/index-abc.js', 200, 'text/javascript', 'console.log(1)'],
  ])('answers %s', async (p, status, type, text) => {
    const res = await fetch(service.origins.api + p);
    expect(res.status).toBe(status);
    expect(res.headers.get('content-type')).toContain(type);
    expect(await res.text()).toContain(text);
  });

  it('keeps /api answers as the envelope and never leaves the folder', async () => {
    const api = await fetch(`${service.origins.api}/api/nothing-here`);
    expect(api.status).toBe(404);
    expect((await api.json()).error.code).toBe('NOT_FOUND');
    expect((await fetch(`${service.origins.api}/assets/missing.js`)).status).toBe(404);
    for (const p of ['/../velto-secret.txt', '/%2e%2e/velto-secret.txt', '/assets/..%2f..%2fvelto-secret.txt']) {
      const res = await fetch(service.origins.api + p);
      expect(await res.text()).not.toContain('secret');
    }
  });
});

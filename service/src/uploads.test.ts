import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { dataFolderSigningKey } from './uploads.ts';

const folders: string[] = [];
const folder = () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-upload-key-'));
  folders.push(dir);
  return dir;
};
afterAll(() => {
  for (const dir of folders) fs.rmSync(dir, { recursive: true, force: true });
});

describe('upload signing key of a data folder', () => {
  it('is made once per folder, kept across starts, private to its owner and never shared', () => {
    const a = folder();
    const first = dataFolderSigningKey(a);
    expect(first.length).toBeGreaterThanOrEqual(32);
    expect(dataFolderSigningKey(a)).toBe(first);
    const file = path.join(a, 'upload-signing.key');
    expect(fs.statSync(file).mode & 0o777).toBe(0o600);
    expect(dataFolderSigningKey(folder())).not.toBe(first);
  });

  it('replaces a kept key that is too short to be one', () => {
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'upload-signing.key'), 'short\n');
    expect(dataFolderSigningKey(dir)).not.toBe('short');
    expect(dataFolderSigningKey(dir).length).toBeGreaterThanOrEqual(32);
  });
});

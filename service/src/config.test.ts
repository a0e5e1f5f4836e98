import { describe, expect, it } from 'vitest';
import { defaultOptions, parseArgs, UsageError } from './config.ts';

const base = defaultOptions({});

describe('command line', () => {
  it('reads the documented flags', () => {
    const o = parseArgs(['--reset', '--data', '/tmp/x', '--host', '0.0.0.0', '--api-port', '0', '--storage-port', '9', '--stream-port', '10',
      '--ui', 'dist', '--no-living', '--quiet'], base);
    expect(o).toMatchObject({ reset: true, dataDir: '/tmp/x', host: '0.0.0.0', apiPort: 0, storagePort: 9, streamingPort: 10, living: false, quiet: true });
    expect(o.uiDir).toMatch(/\/dist$/);
    expect(o.mode).toBe('development');
    expect(parseArgs(['--production'], base).mode).toBe('production');
  });

  it('makes media ahead of time only for a living world unless told', () => {
    expect(parseArgs([], base).pregenerateMedia).toBe(true);
    expect(parseArgs(['--no-living'], base).pregenerateMedia).toBe(false);
    expect(parseArgs(['--no-living', '--pregenerate'], base).pregenerateMedia).toBe(true);
  });

  it.each([[['--api-port', '70000']], [['--data']], [['--frobnicate']], [['--world', 'huge']]])('refuses %j', (argv) => {
    expect(() => parseArgs(argv, base)).toThrow(UsageError);
  });

  it('takes its settings from the environment, with the documented defaults', () => {
    expect(base).toMatchObject({ demoEmail: 'demo@velto.test', demoPassword: 'listen-underground', mode: 'development', uploadSigningKey: null });
    expect(base.trustedOrigins).toEqual(['velto://localhost', 'http://127.0.0.1:5173', 'http://localhost:5173']);
    const env = defaultOptions({ VELTO_DEMO_EMAIL: ' Me@Example.test ', VELTO_TRUSTED_ORIGINS: 'https://a.example, https://b.example', VELTO_UPLOAD_SIGNING_KEY: 'k' });
    expect(env).toMatchObject({ demoEmail: 'me@example.test', trustedOrigins: ['https://a.example', 'https://b.example'], uploadSigningKey: 'k' });
  });
});

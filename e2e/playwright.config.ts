import { defineConfig } from '@playwright/test';
import type { UiOptions } from './fixtures';

// End-to-end flows in Debian's Chromium against the stand-in service, which the global setup
// starts on free loopback ports with a fresh database, serving the built UI from dist/ (and, for
// the "dev" project, a dev server of the Playwright worker).
export default defineConfig<UiOptions>({
  testDir: '.',
  testMatch: '*.spec.ts',
  outputDir: './artifacts/results',
  fullyParallel: false,
  workers: 1,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  retries: 0,
  reporter: [
    ['list'],
    ['json', { outputFile: process.env.VELTO_E2E_JSON ?? './artifacts/report.json' }],
  ],
  globalSetup: './global-setup.ts',
  // Every flow against the built UI; the flows tagged @dev-build also against Vite's dev server,
  // where React renders in StrictMode and runs every effect twice on mount.
  projects: [
    { name: 'built' },
    { name: 'dev', grep: /@dev-build/, use: { devServer: true } },
  ],
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    screenshot: 'only-on-failure',
    trace: 'off',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--autoplay-policy=no-user-gesture-required',
      ],
    },
  },
});

// Renders the brand artwork into ui/public with Debian's Chromium:
//   favicon.svg, brand/logo.png, veltologo.png, veltologoblack.png (1024 x 1024)
//   brand/window-icon.png (128 x 128), the desktop window's icon: a small picture the host's
//     window loads without an SVG renderer and without a 4 MiB bitmap held for the window's life
//   landing/hero.jpeg (2560 x 1440), a dark, moody gradient picture drawn on a canvas.
// and into packaging/linux/icons the desktop icon at the hicolor theme's sizes
//   (<size>x<size>/com.veltomusic.desktop.png; the scalable one is mark.svg itself).
// Run: npx tsx tools/brand/render.ts
import { chromium } from 'playwright-core';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, '..', '..', 'ui', 'public');
const icons = join(here, '..', '..', 'packaging', 'linux', 'icons');
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

async function main() {
  mkdirSync(join(out, 'brand'), { recursive: true });
  mkdirSync(join(out, 'landing'), { recursive: true });
  copyFileSync(join(here, 'mark.svg'), join(out, 'favicon.svg'));

  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 1024 }, deviceScaleFactor: 1 });
    const marks: Array<[string, string]> = [
      ['mark.svg', 'brand/logo.png'],
      ['mark-light.svg', 'veltologo.png'],
      ['mark-dark.svg', 'veltologoblack.png'],
    ];
    for (const [svg, png] of marks) {
      const markup = readFileSync(join(here, svg), 'utf8');
      await page.setContent(`<html><body style="margin:0;background:transparent">${markup}</body></html>`);
      await page.locator('svg').screenshot({ path: join(out, png), omitBackground: true });
    }
    const renderMark = async (size: number, path: string) => {
      const icon = readFileSync(join(here, 'mark.svg'), 'utf8').replace('width="1024" height="1024"', `width="${size}" height="${size}"`);
      await page.setContent(`<html><body style="margin:0;background:transparent">${icon}</body></html>`);
      await page.locator('svg').screenshot({ path, omitBackground: true });
    };
    await renderMark(128, join(out, 'brand', 'window-icon.png'));
    for (const size of ICON_SIZES) {
      mkdirSync(join(icons, `${size}x${size}`), { recursive: true });
      await renderMark(size, join(icons, `${size}x${size}`, 'com.veltomusic.desktop.png'));
    }

    await page.setViewportSize({ width: 2560, height: 1440 });
    await page.setContent('<html><body style="margin:0"><canvas id="c" width="2560" height="1440"></canvas></body></html>');
    // The drawing runs as plain page script (kept in its own file so the TypeScript loader does not rewrite it).
    await page.addScriptTag({ content: readFileSync(join(here, 'hero.js'), 'utf8') });
    await page.locator('#c').screenshot({ path: join(out, 'landing', 'hero.jpeg'), type: 'jpeg', quality: 82 });
  } finally {
    await browser.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

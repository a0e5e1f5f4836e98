// The host embeds dist/ as its asset store, so the UI build must hold exactly these files.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const dist = join(import.meta.dirname, '..', 'dist');

function listFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full) : [relative(dist, full)];
  });
}

const expected: Array<[string, RegExp]> = [
  ['entry document', /^index\.html$/],
  ['app script', /^assets\/index-[\w-]{6,}\.js$/],
  ['style sheet', /^assets\/index-[\w-]{6,}\.css$/],
  ['bridge module', /^assets\/dist-js-[\w-]{6,}\.js$/],
  ['icon', /^favicon\.svg$/],
  ['brand mark', /^brand\/logo\.png$/],
  ['window icon', /^brand\/window-icon\.png$/],
  ['landing picture', /^landing\/hero\.jpeg$/],
  ['light mark', /^veltologo\.png$/],
  ['dark mark', /^veltologoblack\.png$/],
];

describe('UI build output (run `make build` first)', () => {
  const files = existsSync(dist) ? listFiles(dist) : [];

  it('holds exactly one file of each kind and nothing else', () => {
    const unexpected = files.filter((f) => !expected.some(([, re]) => re.test(f)));
    expect(unexpected).toEqual([]);
    for (const [kind, re] of expected) {
      expect(files.filter((f) => re.test(f)), kind).toHaveLength(1);
    }
  });

  it('names the hashed script and style sheet from the entry document', () => {
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    const script = files.find((f) => /^assets\/index-.*\.js$/.test(f));
    const style = files.find((f) => /^assets\/index-.*\.css$/.test(f));
    expect(html).toContain(`<script type="module" crossorigin src="/${script}">`);
    expect(html).toContain(`href="/${style}"`);
    expect(html).toMatch(/<div id="root"><\/div>/);
    expect(html).toContain('<html lang="en">');
  });

  it('carries the default sharing tags before the app runs', () => {
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    const tag = (attr: string, key: string) =>
      new RegExp(`<meta ${attr}="${key}" content="([^"]*)"`).exec(html)?.[1];
    expect(html).toContain('<title>Velto Music</title>');
    expect(tag('name', 'description')).toBe('Velto Music — discover underground music.');
    expect(tag('property', 'og:type')).toBe('website');
    expect(tag('property', 'og:url')).toMatch(/^https:\/\/[^%]+$/);
    expect(/<link rel="canonical" href="([^"]+)"/.exec(html)?.[1]).toBe(tag('property', 'og:url'));
    expect(tag('property', 'og:image')).toMatch(/^https:\/\/.+\/assets\/images\/og-image\.jpeg$/);
  });

  it('ships brand pictures at their sizes', () => {
    const pngSize = (f: string) => {
      const b = readFileSync(join(dist, f));
      return [b.readUInt32BE(16), b.readUInt32BE(20)];
    };
    for (const f of ['brand/logo.png', 'veltologo.png', 'veltologoblack.png']) expect(pngSize(f), f).toEqual([1024, 1024]);
    expect(pngSize('brand/window-icon.png')).toEqual([128, 128]);
    const jpeg = readFileSync(join(dist, 'landing/hero.jpeg'));
    // Walk the JPEG segments to the start-of-frame marker holding the size.
    let i = 2;
    let size: number[] = [];
    while (i < jpeg.length) {
      const marker = jpeg[i + 1]!;
      const len = jpeg.readUInt16BE(i + 2);
      if (marker >= 0xc0 && marker <= 0xc2) {
        size = [jpeg.readUInt16BE(i + 7), jpeg.readUInt16BE(i + 5)];
        break;
      }
      i += 2 + len;
    }
    expect(size).toEqual([2560, 1440]);
  });
});

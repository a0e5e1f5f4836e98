import crypto from 'node:crypto';
import type { ArtKind } from '../urls.ts';

/** A small deterministic random source from a seed text. */
function seededRandom(seed: string): () => number {
  const h = crypto.createHash('sha256').update(seed).digest();
  let s = h.readUInt32LE(0) ^ h.readUInt32LE(4);
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const esc = (s: string) => s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * Draws the generated picture of a seed as SVG: covers and playlist images are square abstract
 * artwork, avatars and artist images a coloured field with the initial, post images a tall scene.
 */
export function renderArt(kind: ArtKind, seed: string, width: number, height: number): string {
  const rnd = seededRandom(`${kind}:${seed}`);
  const hue = Math.floor(rnd() * 360);
  const hue2 = (hue + 40 + Math.floor(rnd() * 140)) % 360;
  const sat = 55 + Math.floor(rnd() * 35);
  const c1 = `hsl(${hue} ${sat}% ${28 + Math.floor(rnd() * 20)}%)`;
  const c2 = `hsl(${hue2} ${sat}% ${12 + Math.floor(rnd() * 16)}%)`;
  const angle = Math.floor(rnd() * 360);
  const shapes: string[] = [];
  const vw = 100;
  const vh = kind === 'post' ? 178 : 100;

  if (kind === 'avatar' || kind === 'artist') {
    const letter = esc((seed.replace(/^[^A-Za-z0-9]+/, '')[0] ?? '?').toUpperCase());
    shapes.push(`<circle cx="${20 + rnd() * 60}" cy="${20 + rnd() * 60}" r="${30 + rnd() * 30}" fill="hsl(${hue2} 90% 60%)" opacity="0.35"/>`);
    shapes.push(`<text x="50" y="50" dy="0.35em" text-anchor="middle" font-family="Inter, Helvetica, Arial, sans-serif" font-size="44" font-weight="700" fill="rgba(255,255,255,0.92)">${letter}</text>`);
  } else {
    const count = 3 + Math.floor(rnd() * 5);
    for (let i = 0; i < count; i++) {
      const h = (hue + Math.floor(rnd() * 120) - 60 + 360) % 360;
      const fill = `hsl(${h} ${70 + Math.floor(rnd() * 30)}% ${45 + Math.floor(rnd() * 25)}%)`;
      const op = (0.25 + rnd() * 0.5).toFixed(2);
      const style = rnd();
      if (style < 0.4) {
        shapes.push(`<circle cx="${(rnd() * vw).toFixed(1)}" cy="${(rnd() * vh).toFixed(1)}" r="${(8 + rnd() * 38).toFixed(1)}" fill="${fill}" opacity="${op}"/>`);
      } else if (style < 0.7) {
        const r = (10 + rnd() * 40).toFixed(1);
        shapes.push(`<circle cx="${(rnd() * vw).toFixed(1)}" cy="${(rnd() * vh).toFixed(1)}" r="${r}" fill="none" stroke="${fill}" stroke-width="${(1 + rnd() * 5).toFixed(1)}" opacity="${op}"/>`);
      } else {
        const x = rnd() * vw;
        const y = rnd() * vh;
        shapes.push(`<rect x="${x.toFixed(1)}" y="${y.toFixed(1)}" width="${(10 + rnd() * 50).toFixed(1)}" height="${(4 + rnd() * 30).toFixed(1)}" fill="${fill}" opacity="${op}" transform="rotate(${Math.floor(rnd() * 90) - 45} ${x.toFixed(1)} ${y.toFixed(1)})"/>`);
      }
    }
    if (kind === 'playlist') {
      shapes.push(`<g fill="rgba(255,255,255,0.85)"><rect x="30" y="38" width="40" height="4" rx="2"/><rect x="30" y="48" width="40" height="4" rx="2"/><rect x="30" y="58" width="26" height="4" rx="2"/></g>`);
    }
  }

  return `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${vw} ${vh}" preserveAspectRatio="xMidYMid slice">
<defs><linearGradient id="g" gradientTransform="rotate(${angle} 0.5 0.5)"><stop offset="0" stop-color="${c1}"/><stop offset="1" stop-color="${c2}"/></linearGradient></defs>
<rect width="${vw}" height="${vh}" fill="url(#g)"/>
${shapes.join('\n')}
</svg>`;
}

// Runs inside the page: night sky over a crowd, stage light in the brand magenta, film grain.
(function drawHero() {
  const canvas = document.getElementById("c");
  const ctx = canvas.getContext('2d');
  const { width: w, height: h } = canvas;
  let seed = 20261215;
  const rand = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);

  ctx.fillStyle = '#030204';
  ctx.fillRect(0, 0, w, h);
  const haze = ctx.createRadialGradient(w * 0.62, h * 0.18, 0, w * 0.62, h * 0.18, w * 0.7);
  haze.addColorStop(0, 'rgba(150,42,114,0.55)');
  haze.addColorStop(0.35, 'rgba(90,20,70,0.28)');
  haze.addColorStop(1, 'rgba(0,0,0,0)');
  ctx.fillStyle = haze;
  ctx.fillRect(0, 0, w, h);

  // Light beams from the stage.
  ctx.globalCompositeOperation = 'lighter';
  for (let i = 0; i < 7; i++) {
    const x = w * (0.45 + rand() * 0.35);
    const spread = 180 + rand() * 260;
    const beam = ctx.createLinearGradient(x, 0, x, h);
    beam.addColorStop(0, `rgba(194,58,149,${0.16 + rand() * 0.12})`);
    beam.addColorStop(1, 'rgba(0,0,0,0)');
    ctx.fillStyle = beam;
    ctx.beginPath();
    ctx.moveTo(x - 12, 0);
    ctx.lineTo(x + 12, 0);
    ctx.lineTo(x + spread + (rand() - 0.5) * 600, h);
    ctx.lineTo(x - spread + (rand() - 0.5) * 600, h);
    ctx.closePath();
    ctx.fill();
  }
  ctx.globalCompositeOperation = 'source-over';

  // Silhouettes of a crowd with raised hands.
  ctx.fillStyle = '#010101';
  for (let i = 0; i < 70; i++) {
    const x = rand() * w;
    const r = 50 + rand() * 45;
    const y = h * 0.8 + rand() * h * 0.12;
    ctx.beginPath();
    ctx.arc(x, y, r * 0.45, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillRect(x - r, y + r * 0.35, r * 2, h);
    if (rand() < 0.25) {
      ctx.save();
      ctx.translate(x + r * 0.5, y);
      ctx.rotate(-0.3 + rand() * 0.6);
      ctx.fillRect(-10, -r * 3, 22, r * 3);
      ctx.restore();
    }
  }

  const vignette = ctx.createRadialGradient(w / 2, h / 2, h * 0.3, w / 2, h / 2, w * 0.75);
  vignette.addColorStop(0, 'rgba(0,0,0,0)');
  vignette.addColorStop(1, 'rgba(0,0,0,0.85)');
  ctx.fillStyle = vignette;
  ctx.fillRect(0, 0, w, h);

  const img = ctx.getImageData(0, 0, w, h);
  for (let i = 0; i < img.data.length; i += 4) {
    const n = (rand() - 0.5) * 14;
    img.data[i] = Math.max(0, Math.min(255, img.data[i] + n));
    img.data[i + 1] = Math.max(0, Math.min(255, img.data[i + 1] + n));
    img.data[i + 2] = Math.max(0, Math.min(255, img.data[i + 2] + n));
  }
  ctx.putImageData(img, 0, 0);
})();

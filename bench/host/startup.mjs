// Start-up of the host next to a bare WebKitGTK window loading the same files from disk, in the
// same run: median time from process launch to the entry document's first contentful paint.
// Run under Xvfb (bench/host/run does). Figures only.
import { spawn } from 'node:child_process';

const runs = Number(process.env.VELTO_BENCH_RUNS ?? 7);

function launch(cmd, args) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.on('error', reject);
    child.on('close', (code) => {
      const paint = /paint_ns=(\d+)/.exec(out);
      if (code !== 0 || !paint) return reject(new Error(`${cmd} ended with ${code}: ${out}`));
      const rss = /host_rss_kib=(\d+) web_processes_rss_kib=(\d+)/.exec(out);
      resolve({ ms: Number(BigInt(paint[1]) - started) / 1e6, how: /how=(\w+)/.exec(out)?.[1], rss });
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const host = [];
const bare = [];
let how = '';
for (let i = 0; i < runs; i++) {
  // Alternate so both see the same machine load.
  const h = await launch('build/velto_bench_window', []);
  host.push(h.ms);
  how = h.how;
  bare.push((await launch('build/velto_bench_bare_window', ['dist'])).ms);
}
const mh = median(host);
const mb = median(bare);
console.log(`start to first paint, host:        ${mh.toFixed(0).padStart(6)} ms median of ${runs} (${how})`);
console.log(`start to first paint, bare window: ${mb.toFixed(0).padStart(6)} ms median of ${runs}`);
console.log(`host / bare:                       ${(mh / mb).toFixed(2).padStart(6)}   (goal: within 1.20)`);
const mem = await launch('build/velto_bench_window', ['--memory']);
const bareMem = await launch('build/velto_bench_bare_window', ['dist', '--memory']);
if (mem.rss && bareMem.rss) {
  const mib = (kib) => (Number(kib) / 1024).toFixed(1).padStart(6);
  const ratio = (a, b) => (Number(a) / Number(b)).toFixed(2).padStart(6);
  console.log(`host process resident when idle:   ${mib(mem.rss[1])} MiB   bare window: ${mib(bareMem.rss[1])} MiB   ratio ${ratio(mem.rss[1], bareMem.rss[1])}   (goal: at most 1.10)`);
  console.log(`web view processes resident:       ${mib(mem.rss[2])} MiB   bare window: ${mib(bareMem.rss[2])} MiB   ratio ${ratio(mem.rss[2], bareMem.rss[2])}   (goal: at most 1.10)`);
}

/**
 * Requests per second and latency of the feed page and the conversation page against the seeded demo
 * world, over real HTTP on loopback. Prints figures; asserts nothing.
 *
 *   npx tsx service/bench/feed-and-conversation.ts [--seconds 5] [--concurrency 8]
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService } from '../src/server.ts';
import { Client, DEMO_EMAIL, DEMO_PASSWORD } from '../src/test-support.ts';

function arg(name: string, fallback: number): number {
  const i = process.argv.indexOf(`--${name}`);
  const v = i >= 0 ? Number(process.argv[i + 1]) : NaN;
  return Number.isFinite(v) && v > 0 ? v : fallback;
}

const seconds = arg('seconds', 5);
const concurrency = arg('concurrency', 8);

async function measure(label: string, client: Client, path: string, query: Record<string, unknown>): Promise<void> {
  // Warm up.
  for (let i = 0; i < 20; i++) await client.get(path, query);
  const latencies: number[] = [];
  let failures = 0;
  const end = performance.now() + seconds * 1000;
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (performance.now() < end) {
      const t = performance.now();
      const res = await client.get(path, query);
      latencies.push(performance.now() - t);
      if (res.status !== 200) failures++;
    }
  }));
  latencies.sort((a, b) => a - b);
  const q = (p: number) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))] ?? 0;
  console.log(
    `${label.padEnd(22)} ${(latencies.length / seconds).toFixed(0).padStart(6)} req/s   p50 ${q(0.5).toFixed(1).padStart(6)} ms   p99 ${q(0.99).toFixed(1).padStart(6)} ms   ` +
      `(${latencies.length} requests, ${concurrency} concurrent${failures ? `, ${failures} failed` : ''})`,
  );
}

async function main(): Promise<void> {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-'));
  const service = await startService({
    dataDir, apiPort: 0, storagePort: 0, streamingPort: 0, living: false, quiet: true, pregenerateMedia: false, world: 'full',
  });
  try {
    const client = new Client(service.origins.api);
    const login = await client.login(DEMO_EMAIL, DEMO_PASSWORD);
    if (login.status !== 200) throw new Error('demo log-in failed');
    const inbox = (await client.get('/inbox')).body.result.inbox as { id: string }[];
    const busiest = service.svc.db.prepare(`SELECT conversation_id AS id, COUNT(*) AS n FROM messages WHERE conversation_id IN (${inbox.map(() => '?').join(',')})
      GROUP BY conversation_id ORDER BY n DESC LIMIT 1`).get(...inbox.map((c) => c.id)) as { id: string; n: number };
    console.log(`Seeded world: ${(service.svc.db.prepare('SELECT COUNT(*) AS n FROM posts').get() as { n: number }).n} posts; ` +
      `conversation with ${busiest.n} messages. ${seconds} s per endpoint on ${os.cpus().length} cores.`);
    await measure('GET /feed/home (8)', client, '/feed/home', { limit: 8 });
    await measure('GET /conversations (40)', client, `/conversations/${busiest.id}`, { limit: 40 });
    await measure('GET /inbox', client, '/inbox', {});
  } finally {
    await service.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});

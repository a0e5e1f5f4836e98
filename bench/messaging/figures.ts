/**
 * Messaging figures in Chromium against the stand-in service (in this process, so the long chats and
 * the many friends are written straight into its database), on loopback:
 *   delivery   — Enter in one browser to the bubble painted in the other, over the sender's own
 *                `POST /messages/create` round trip (p50 of 30 sends);
 *   frame      — a `message_created` frame's arrival to its bubble painted, in an open chat holding all
 *                5,000 messages over the same in a 40-message chat;
 *   paging     — the answer of each older page of the 5,000-message chat to its rows painted, last page
 *                over first, and the long tasks while paging;
 *   song picker — the debounced search's request to the rows painted, over that request's round trip;
 *   To field   — long tasks while a name is typed into the new-chat screen's To field with 300 friends;
 *   size       — what messaging adds to the entry script (the feature's modules alone, minified).
 * Figures only; nothing passes or fails on speed.
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { build, type Rolldown } from 'vite';
import { startService, type RunningService } from '../../service/src/server.ts';
import { sql } from '../../service/src/db/database.ts';
import type { UserRow } from '../../service/src/db/rows.ts';
import { ensureDirectConversation, sendMessage } from '../../service/src/messaging.ts';
import { newId } from '../../service/src/util.ts';
import { logIn } from '../support/log-in.ts';

const root = fileURLToPath(new URL('../..', import.meta.url));
const DEMO_EMAIL = process.env.VELTO_DEMO_EMAIL ?? 'demo@velto.test';
const PASSWORD = process.env.VELTO_DEMO_PASSWORD ?? 'listen-underground';
const SENDS = 30;
const FRAMES = 15;
const BIG_CHAT = 5000;
const SMALL_CHAT = 40;
const FRIENDS = 300;

/**
 * Marks what the figures need, in absolute milliseconds (time origin + now) so that two pages compare:
 * Enter presses, realtime frames by text, rows painted by text, search requests, results painted, long
 * tasks and request timings. Source text: the page must not depend on this script's compiler.
 */
const PROBE = `
  window.__VELTO_E2E__ = true;
  const abs = () => performance.timeOrigin + performance.now();
  const bench = { enters: [], frames: {}, painted: {}, committed: {}, searches: [], resultsPainted: [], resultsCommitted: [], longTasks: [] };
  window.__bench = bench;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) bench.longTasks.push({ at: performance.timeOrigin + e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {}
  performance.setResourceTimingBufferSize(100000);
  document.addEventListener('keydown', (e) => { if (e.key === 'Enter') bench.enters.push(abs()); }, true);
  const NativeSocket = window.WebSocket;
  window.WebSocket = class extends NativeSocket {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        if (typeof event.data !== 'string' || !event.data.includes('message_created')) return;
        const at = abs();
        try {
          const frame = JSON.parse(event.data);
          const text = frame.msg && (frame.msg.textPlain || (frame.msg.content && frame.msg.content.text));
          if (text && !(text in bench.frames)) bench.frames[text] = at;
        } catch {}
      });
    }
  };
  const nativeFetch = window.fetch;
  window.fetch = function (input, init) {
    if (String(input instanceof Request ? input.url : input).includes('/music/apple/search')) bench.searches.push(abs());
    return nativeFetch.call(this, input, init);
  };
  const afterPaint = (done) => requestAnimationFrame(() => setTimeout(() => done(abs()), 0));
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        const rows = node.matches('[data-message-id]') ? [node] : node.querySelectorAll('[data-message-id]');
        for (const row of rows) {
          const m = /bench#\\d+#\\w+/.exec(row.textContent || '');
          if (m && !(m[0] in bench.painted)) { const key = m[0]; bench.painted[key] = 0; bench.committed[key] = abs(); afterPaint((t) => { bench.painted[key] = t; }); }
        }
        if (node.matches('ul[aria-label="Results"]') || node.closest('ul[aria-label="Results"]')) {
          bench.resultsCommitted.push(abs());
          afterPaint((t) => bench.resultsPainted.push(t));
        }
      }
    }
  }).observe(document, { subtree: true, childList: true });
`;

interface Probe {
  enters: number[];
  frames: Record<string, number>;
  painted: Record<string, number>;
  committed: Record<string, number>;
  searches: number[];
  resultsPainted: number[];
  resultsCommitted: number[];
  longTasks: { at: number; duration: number }[];
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;
const ms = (value: number) => `${value.toFixed(1).padStart(7)} ms`;

async function signedInPage(browser: Browser, base: string, email: string): Promise<Page> {
  const context = await browser.newContext({ baseURL: base, viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript({ content: PROBE });
  await page.goto('/login');
  // Seeded passwords are hashed during the first seconds after a fresh start.
  await logIn(page, email, PASSWORD, 60);
  return page;
}

const probe = (page: Page) => page.evaluate(() => (window as unknown as { __bench: Probe }).__bench);

async function waitPainted(page: Page, key: string): Promise<number> {
  const handle = await page.waitForFunction((k) => (window as unknown as { __bench: Probe }).__bench.painted[k] || 0, key, { timeout: 30_000, polling: 20 });
  return (await handle.jsonValue()) as number;
}

/** Users made for the figures, straight in the database; they log in with the demo password's hash copied. */
function addUsers(running: RunningService, prefix: string, count: number, hash: string): UserRow[] {
  const db = running.svc.db;
  const now = new Date().toISOString();
  const insert = sql(db, `INSERT INTO users (id, email, username, password_hash, email_verified_at, display_name, created_at, updated_at)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?)`);
  const ids: string[] = [];
  db.transaction(() => {
    for (let i = 0; i < count; i += 1) {
      const id = newId('usr');
      const username = `${prefix}${String(i).padStart(3, '0')}`;
      insert.run(id, `${username}@velto.test`, username, hash, now, `${prefix[0]!.toUpperCase()}${prefix.slice(1)} Person ${i}`, now, now);
      ids.push(id);
    }
  })();
  return ids.map((id) => sql(db, 'SELECT * FROM users WHERE id = ?').get(id) as UserRow);
}

function befriend(running: RunningService, a: UserRow, others: UserRow[]): void {
  const db = running.svc.db;
  const follow = sql(db, `INSERT OR IGNORE INTO follows (follower_id, followee_id, status, created_at) VALUES (?, ?, 'accepted', ?)`);
  const now = new Date().toISOString();
  db.transaction(() => {
    for (const b of others) {
      follow.run(a.id, b.id, now);
      follow.run(b.id, a.id, now);
    }
  })();
}

/** A group of the two users holding `count` texts, one second apart, ending a minute ago. */
function groupWithHistory(running: RunningService, title: string, a: UserRow, b: UserRow, count: number): string {
  const db = running.svc.db;
  const id = newId('cnv');
  const end = Date.now() - 60_000;
  const first = new Date(end - count * 1000).toISOString();
  const insertMessage = sql(db, `INSERT INTO messages (id, conversation_id, sender_id, kind, text, content_json, client_id, created_at)
    VALUES (?, ?, ?, 'text', ?, ?, NULL, ?)`);
  db.transaction(() => {
    sql(db, `INSERT INTO conversations (id, type, title, dm_key, created_by, created_at, last_message_at) VALUES (?, 'group', ?, NULL, ?, ?, ?)`)
      .run(id, title, a.id, first, new Date(end).toISOString());
    for (const u of [a, b]) sql(db, 'INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)').run(id, u.id, first);
    for (let i = 0; i < count; i += 1) {
      const text = `History line ${i + 1} of ${title}: ${'la '.repeat(1 + (i % 17))}`;
      insertMessage.run(newId('msg'), id, i % 3 === 0 ? a.id : b.id, text, JSON.stringify({ text }), new Date(end - (count - i) * 1000).toISOString());
    }
    const lastId = (sql(db, 'SELECT id FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, id DESC LIMIT 1').get(id) as { id: string }).id;
    sql(db, 'UPDATE conversation_members SET last_read_message_id = ?, last_read_at = ? WHERE conversation_id = ?').run(lastId, new Date(end).toISOString(), id);
  })();
  return id;
}

async function openChat(page: Page, id: string): Promise<void> {
  await page.goto(`/inbox/${id}`);
  await page.getByRole('log').locator('[data-message-id]').first().waitFor({ timeout: 30_000 });
  // The channel is open once the service has a socket of this page: wait for the ticket's socket.
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.includes('/realtime/ticket')), undefined, { timeout: 30_000 });
  await page.waitForTimeout(500);
}

async function deliveryFigures(browser: Browser, base: string, friendEmail: string, dmId: string): Promise<void> {
  const sender = await signedInPage(browser, base, DEMO_EMAIL);
  const receiver = await signedInPage(browser, base, friendEmail);
  await openChat(sender, dmId);
  await openChat(receiver, dmId);
  const box = sender.getByRole('textbox', { name: 'Message' });
  const total: number[] = [];
  const trips: number[] = [];
  const ratios: number[] = [];
  const toRequest: number[] = [];
  const toFrame: number[] = [];
  const toPaint: number[] = [];
  const toCommit: number[] = [];
  for (let i = 0; i < SENDS; i += 1) {
    const key = `bench#${i}#${Math.random().toString(36).slice(2, 8)}`;
    await box.fill(`delivery ${key}`);
    await box.press('Enter');
    const paintedAt = await waitPainted(receiver, key);
    const enteredAt = (await probe(sender)).enters.at(-1)!;
    const trip = await sender.waitForFunction(() => {
      const entries = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/messages/create')) as PerformanceResourceTiming[];
      const last = entries.at(-1);
      return last && last.responseEnd > 0 ? [last.responseEnd - last.startTime, performance.timeOrigin + last.startTime] : null;
    }, undefined, { polling: 20 });
    const [create, requestAt] = (await trip.jsonValue()) as [number, number];
    const frameAt = (await probe(receiver)).frames[`delivery ${key}`] ?? Number.NaN;
    toRequest.push(requestAt - enteredAt);
    toFrame.push(frameAt - enteredAt);
    toPaint.push(paintedAt - frameAt);
    toCommit.push((await probe(receiver)).committed[key]! - frameAt);
    total.push(paintedAt - enteredAt);
    trips.push(create);
    ratios.push((paintedAt - enteredAt) / create);
    await sender.waitForTimeout(150);
  }
  console.log(`delivery   Enter → painted in the other window p50 ${ms(median(total))}   POST /messages/create p50 ${ms(median(trips))}   (n=${SENDS})`);
  console.log(`           ratio p50 ${median(ratios).toFixed(2)}   (goal ≤ 2)`);
  console.log(`           p50 of its parts: Enter → request sent ${ms(median(toRequest))}   Enter → frame at the other window ${ms(median(toFrame))}   frame → rows in the document ${ms(median(toCommit))}   frame → painted ${ms(median(toPaint))}`);
  await sender.context().close();
  await receiver.context().close();
}

/** Frames sent in-process by the other member; arrival of each frame to its bubble painted. */
async function frameFigures(page: Page, running: RunningService, chatId: string, from: UserRow, label: string): Promise<number> {
  const spans: number[] = [];
  for (let i = 0; i < FRAMES; i += 1) {
    const key = `bench#${i}#${label}${Math.random().toString(36).slice(2, 6)}`;
    sendMessage(running.svc, from, { conversationId: chatId, clientId: null, kind: 'text', content: { text: `frame ${key}` } as never });
    const paintedAt = await waitPainted(page, key);
    const arrived = (await probe(page)).frames[`frame ${key}`];
    if (arrived) spans.push(paintedAt - arrived);
    await page.waitForTimeout(120);
  }
  return median(spans);
}

/**
 * Scrolls the open chat to its top until every message is in, timing each older page from the end
 * of its answer to its rows painted. Source text, like the probe.
 */
const PAGING = `async (total) => {
  const bench = window.__bench;
  const log = document.querySelector('[role="log"]');
  const rows = () => log.querySelectorAll('[data-message-id]').length;
  const olderPages = () => performance.getEntriesByType('resource').filter((e) => e.name.includes('/conversations/') && e.name.includes('cursor='));
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.timeOrigin + performance.now()), 0)));
  const draws = [];
  const started = performance.timeOrigin + performance.now();
  while (rows() < total) {
    const before = rows();
    const asked = olderPages().length;
    log.scrollTop = 0;
    log.dispatchEvent(new Event('scroll'));
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => { watch.disconnect(); reject(new Error('paging stopped at ' + before + ' rows')); }, 30000);
      const watch = new MutationObserver(() => {
        if (rows() === before) return;
        clearTimeout(timer);
        watch.disconnect();
        resolve(null);
      });
      watch.observe(log, { childList: true });
    });
    const painted = await afterPaint();
    const pages = olderPages();
    const answer = pages[asked] || pages[pages.length - 1];
    draws.push(painted - (performance.timeOrigin + answer.responseEnd));
  }
  const ended = performance.timeOrigin + performance.now();
  const long = bench.longTasks.filter((t) => t.at >= started && t.at <= ended && t.duration > 50);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  return { first: median(draws.slice(0, 5)), last: median(draws.slice(-5)), pages: draws.length, longTasks: long.length, longest: Math.max(0, ...long.map((t) => t.duration)) };
}`;

async function pagingFigures(page: Page): Promise<{ first: number; last: number; pages: number; longTasks: number; longest: number }> {
  return page.evaluate(`(${PAGING})(${BIG_CHAT})`);
}

async function songPickerFigures(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Add attachment' }).click();
  await page.getByRole('button', { name: 'Song', exact: true }).click();
  const field = page.getByRole('textbox', { name: 'Search songs…' });
  // Queries with results in the seeded catalogue (an empty answer draws no rows).
  const queries: string[] = [];
  for (const query of ['an', 'er', 'lo', 'in', 'ma', 're', 'st', 'on', 'li', 'ar', 'el', 'ra', 'ne', 'ta', 'so', 'de']) {
    const answer = await (await page.request.get(`/api/music/apple/search?q=${query}&types=songs`)).json();
    if ((answer.result?.data?.results?.songs?.data?.length ?? 0) > 0) queries.push(query);
    if (queries.length === 9) break;
  }
  const round = async (label: string) => {
    const spans: number[] = [];
    const trips: number[] = [];
    const ratios: number[] = [];
    const parts: number[][] = [[], [], []];
    for (const query of queries) {
      await field.fill('');
      await page.getByText('Search for a song to share').waitFor();
      const before = await probe(page);
      await field.fill(query);
      const handle = await page.waitForFunction(
        ({ searches, painted }) => {
          const bench = (window as unknown as { __bench: Probe }).__bench;
          return bench.searches.length > searches && bench.resultsPainted.length > painted ? true : null;
        },
        { searches: before.searches.length, painted: before.resultsPainted.length },
        { timeout: 30_000, polling: 20 },
      );
      await handle.dispose();
      await page.waitForTimeout(300);
      const after = await probe(page);
      const started = after.searches.at(-1)!;
      const painted = after.resultsPainted.find((t) => t > started)!;
      const committed = after.resultsCommitted.find((t) => t > started)!;
      const [trip, answered] = await page.evaluate(() => {
        const entries = performance.getEntriesByType('resource').filter((e) => e.name.includes('/music/apple/search')) as PerformanceResourceTiming[];
        const last = entries.at(-1)!;
        return [last.responseEnd - last.startTime, performance.timeOrigin + last.responseEnd];
      });
      parts[0]!.push(answered - started);
      parts[1]!.push(committed - answered);
      parts[2]!.push(painted - committed);
      spans.push(painted - started);
      trips.push(trip);
      ratios.push((painted - started) / trip);
    }
    console.log(`song picker ${label}: search start → rows painted p50 ${ms(median(spans))}   GET /music/apple/search p50 ${ms(median(trips))}   ratio p50 ${median(ratios).toFixed(2)}   (goal ≤ 1.5, n=${spans.length})`);
    console.log(`           p50 of its parts: request → answer ${ms(median(parts[0]!))}   answer → rows in the document ${ms(median(parts[1]!))}   → painted ${ms(median(parts[2]!))}`);
  };
  await round('with artwork');
  // The stand-in's artwork is SVG, which the browser parses on the page's own thread as each picture arrives.
  await page.route((url) => url.pathname.startsWith('/art/'), (route) => route.abort());
  await round('artwork refused');
  await page.unroute((url) => url.pathname.startsWith('/art/'));
  await page.keyboard.press('Escape');
}

async function toFieldFigures(page: Page): Promise<void> {
  await page.goto('/inbox/new');
  const field = page.getByRole('textbox', { name: 'To:' });
  await field.waitFor();
  await page.getByRole('list', { name: 'Friends' }).getByRole('button').nth(FRIENDS - 1).waitFor({ timeout: 30_000 });
  await page.waitForTimeout(1000);
  const started = await page.evaluate(() => performance.timeOrigin + performance.now());
  await field.pressSequentially('crowd person 1', { delay: 80 });
  await page.waitForTimeout(300);
  const shown = await page.getByRole('list', { name: 'Friends' }).getByRole('button').count();
  await field.fill('');
  await field.pressSequentially('@cro', { delay: 80 });
  for (let i = 0; i < 4; i += 1) await field.press('Backspace', { delay: 80 });
  await page.waitForTimeout(300);
  const tasks = (await probe(page)).longTasks.filter((t) => t.at >= started);
  const long = tasks.filter((t) => t.duration > 50);
  console.log(`To field   ${FRIENDS} friends, 22 keys 80 ms apart: long tasks over 50 ms ${long.length}   (expected 0)   longest task ${ms(Math.max(0, ...tasks.map((t) => t.duration)))}   rows for "crowd person 1": ${shown}`);
}

async function sizeFigures(): Promise<void> {
  const bundle = async (entry: string, external: (id: string) => boolean) => {
    const result = await build({
      configFile: false,
      logLevel: 'silent',
      root,
      plugins: [(await import('@vitejs/plugin-react')).default()],
      build: { write: false, minify: true, lib: { entry, formats: ['es'], fileName: 'piece' }, rolldownOptions: { external } },
    });
    const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
    const code = outputs.flatMap((o) => o.output).filter((item) => item.type === 'chunk').map((item) => (item as Rolldown.OutputChunk).code).join('\n');
    return { bytes: Buffer.byteLength(code), gzip: gzipSync(code, { level: 9 }).length };
  };
  const shared = (id: string) => /^(react|react-dom|react-router|zustand)(\/|$)/.test(id) || /(^|\/)core\//.test(id);
  const secondIssue = /(new-chat-screen|share-sheet|group-options-sheet)\.tsx$/;
  const entry = path.join(root, 'ui/messaging/index.ts');
  const all = await bundle(entry, shared);
  // The new-chat screen and the two sheets alone, with the rest of messaging counted as present.
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-size-'));
  const partEntry = path.join(tmp, 'sheets.ts');
  const piece = (name: string) => `export * from ${JSON.stringify(path.join(root, 'ui/messaging', name))};\n`;
  fs.writeFileSync(partEntry, piece('new-chat-screen.tsx') + piece('share-sheet.tsx') + piece('group-options-sheet.tsx'));
  try {
    const sheets = await bundle(partEntry, (id) => shared(id) || (/^\.\//.test(id) && !secondIssue.test(id)));
    console.log(`size       messaging in the entry script ${all.bytes} bytes, ${all.gzip} gzip (the whole feature; React, the router, zustand and the core counted as present)`);
    console.log(`           new chats, groups and shares ${sheets.gzip} gzip (goal ≤ 15 KB)   the rest ${all.gzip - sheets.gzip} gzip (goal ≤ 25 KB)`);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

async function main(): Promise<void> {
  const only = process.argv.slice(2);
  const wanted = (name: string) => only.length === 0 || only.includes(name);
  if (wanted('size')) await sizeFigures();
  if (only.length > 0 && only.every((n) => n === 'size')) return;
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-bench-messaging-'));
  let running: RunningService | null = null;
  let browser: Browser | null = null;
  try {
    running = await startService({
      dataDir, reset: true, apiPort: 0, storagePort: 0, streamingPort: 0, living: false, quiet: true, pregenerateMedia: false, uiDir: process.env.VELTO_BENCH_UI ?? path.join(root, 'dist'),
    });
    const base = running.origins.api;
    const db = running.svc.db;
    const demo = sql(db, 'SELECT * FROM users WHERE email = ?').get(DEMO_EMAIL) as UserRow;
    const friendRow = sql(db, `SELECT u.* FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id AND m.user_id <> @demo
      JOIN conversation_members d ON d.conversation_id = c.id AND d.user_id = @demo JOIN users u ON u.id = m.user_id WHERE c.type = 'dm' ORDER BY c.id LIMIT 1`)
      .get({ demo: demo.id }) as UserRow;
    const dmId = ensureDirectConversation(running.svc, demo, friendRow);
    const big = groupWithHistory(running, 'Bench 5000', demo, friendRow, BIG_CHAT);
    const small = groupWithHistory(running, 'Bench 40', demo, friendRow, SMALL_CHAT);
    console.log(`Chromium and the stand-in on loopback, ${os.cpus().length} cores; chats of ${BIG_CHAT} and ${SMALL_CHAT} messages; ${FRIENDS} extra friends.`);

    browser = await chromium.launch({
      executablePath: process.env.VELTO_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-renderer-backgrounding', '--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows'],
    });
    if (wanted('delivery')) await deliveryFigures(browser, base, friendRow.email, dmId);

    if (wanted('frame') || wanted('paging') || wanted('picker')) {
      const page = await signedInPage(browser, base, DEMO_EMAIL);
      await openChat(page, small);
      const smallFrame = await frameFigures(page, running, small, friendRow, 's');
      if (wanted('picker')) await songPickerFigures(page);
      if (wanted('frame') || wanted('paging')) {
        await openChat(page, big);
        const paging = await pagingFigures(page);
        console.log(`paging     ${paging.pages} older pages drawn after their answer, median of the first five ${ms(paging.first)}, of the last five ${ms(paging.last)}   ratio ${(paging.last / paging.first).toFixed(2)}   (goal ≤ 3)`);
        console.log(`           long tasks over 50 ms while paging ${paging.longTasks}   (expected 0)   longest ${ms(paging.longest)}`);
        const bigFrame = await frameFigures(page, running, big, friendRow, 'b');
        console.log(`frame      arrival → painted p50: ${BIG_CHAT} rows ${ms(bigFrame)}   ${SMALL_CHAT} rows ${ms(smallFrame)}   ratio ${(bigFrame / smallFrame).toFixed(2)}   (goal ≤ 2)`);
      }
      await page.context().close();
    }

    if (wanted('to')) {
      const crowd = addUsers(running, 'crowd', FRIENDS, demo.password_hash);
      befriend(running, demo, crowd);
      const page = await signedInPage(browser, base, DEMO_EMAIL);
      await toFieldFigures(page);
      await page.context().close();
    }
  } finally {
    await browser?.close();
    await running?.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

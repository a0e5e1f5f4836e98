import type { Browser, BrowserContext, Page } from '@playwright/test';
import { test, expect, signIn, baseUrl } from './fixtures';

const SHOTS = 'e2e/artifacts/messaging';

interface InboxRow {
  id: string;
  conversationType: string;
  title: string;
  otherUser?: { id: string; username: string; displayName?: string | null };
}

async function api<T>(page: Page, method: 'GET' | 'POST', path: string, body?: unknown): Promise<T> {
  const res = method === 'GET'
    ? await page.request.get(`${baseUrl()}/api${path}`)
    : await page.request.post(`${baseUrl()}/api${path}`, { data: body ?? {}, headers: { origin: baseUrl() } });
  const json = (await res.json()) as { success: boolean; result: T; error?: { message: string } };
  if (!json.success) throw new Error(`${method} ${path}: ${json.error?.message}`);
  return json.result;
}

/** Counts the realtime sockets a page opens, with the address of each. */
function watchSockets(page: Page): string[] {
  const urls: string[] = [];
  page.on('websocket', (ws) => urls.push(ws.url()));
  return urls;
}

interface Pair {
  demoContext: BrowserContext;
  friendContext: BrowserContext;
  demo: Page;
  friend: Page;
  dm: InboxRow;
  friendName: string;
}

/** The demo account and the friend of one of its direct chats, each signed in in its own browser context. */
async function signInPair(browser: Browser, pick = 0): Promise<Pair> {
  const demoContext = await browser.newContext({ baseURL: baseUrl() });
  const demo = await demoContext.newPage();
  await signIn(demo);
  const { inbox } = await api<{ inbox: InboxRow[] }>(demo, 'GET', '/inbox');
  const dm = inbox.filter((row) => row.conversationType === 'dm')[pick]!;
  const friendContext = await browser.newContext({ baseURL: baseUrl() });
  const friend = await friendContext.newPage();
  await signIn(friend, `${dm.otherUser!.username}@velto.test`);
  return { demoContext, friendContext, demo, friend, dm, friendName: dm.otherUser!.displayName || dm.otherUser!.username };
}

async function closePair(pair: Pair) {
  await pair.demoContext.close();
  await pair.friendContext.close();
}

function thread(page: Page) {
  return page.getByRole('log');
}

async function send(page: Page, text: string) {
  const box = page.getByRole('textbox', { name: 'Message' });
  await box.fill(text);
  await box.press('Enter');
}

test.describe('messages', () => {
  test('a text each way shows live with one bubble carrying the service id', async ({ browser }) => {
    const pair = await signInPair(browser);
    const { demo, friend, dm } = pair;
    const sockets = watchSockets(demo);
    await demo.goto(`/inbox/${dm.id}`);
    await friend.goto(`/inbox/${dm.id}`);
    await expect(thread(demo)).toBeVisible();
    await expect(thread(friend)).toBeVisible();
    await expect(demo.getByRole('heading', { name: pair.friendName, level: 2 })).toBeVisible();

    await send(demo, 'hello from the demo account');
    const bubbleAtFriend = thread(friend).locator('[data-message-id]', { hasText: 'hello from the demo account' });
    await expect(bubbleAtFriend).toHaveCount(1);
    const mine = thread(demo).locator('[data-message-id]', { hasText: 'hello from the demo account' });
    await expect(mine).toHaveCount(1);
    await expect(mine).toHaveAttribute('data-message-id', /^(?!c_)/);
    expect(await mine.getAttribute('data-message-id')).toBe(await bubbleAtFriend.getAttribute('data-message-id'));

    await send(friend, 'and back again');
    await expect(thread(demo).locator('[data-message-id]', { hasText: 'and back again' })).toHaveCount(1);
    // The socket address always carries a fresh ticket.
    expect(sockets.length).toBeGreaterThan(0);
    for (const url of sockets) expect(url).toMatch(/\/api\/ws\?ticket=[^&]+$/);
    await closePair(pair);
  });

  test('reading and typing: "Read at" moves, typing shows in the header and the row, then goes', async ({ browser }) => {
    const pair = await signInPair(browser, 1);
    const { demo, friend, dm } = pair;
    await demo.goto(`/inbox/${dm.id}`);
    await expect(thread(demo)).toBeVisible();
    await send(demo, 'first note');
    await expect(thread(demo).locator('[data-message-id]', { hasText: 'first note' })).not.toHaveAttribute('data-message-id', /^c_/);

    // The friend opens the chat: the demo window shows "Read at …" under that message.
    await friend.goto(`/inbox/${dm.id}`);
    await expect(thread(friend).getByText('first note')).toBeVisible();
    const firstRow = thread(demo).locator('[data-message-id]', { hasText: 'first note' });
    await expect(firstRow.getByText(/^Read at /)).toBeVisible();

    // A new message lands while the friend has the chat open and focused: the receipt moves to it.
    await friend.bringToFront();
    await send(demo, 'second note');
    const secondRow = thread(demo).locator('[data-message-id]', { hasText: 'second note' });
    await expect(secondRow.getByText(/^Read at /)).toBeVisible();
    await expect(firstRow.getByText(/^Read at /)).toHaveCount(0);

    // Typing: header and row of the other window, gone after the idle time.
    await demo.goto('/inbox');
    await expect(demo.getByRole('button', { name: new RegExp(pair.friendName) })).toBeVisible();
    await friend.getByRole('textbox', { name: 'Message' }).fill('typing something');
    const row = demo.getByRole('button', { name: new RegExp(pair.friendName) });
    await expect(row.getByText(`${pair.friendName} is typing...`)).toBeVisible();
    await row.click();
    await expect(demo.locator('header').getByText(`${pair.friendName} is typing...`)).toBeVisible();
    await expect(demo.getByText(`${pair.friendName} is typing...`)).toHaveCount(0, { timeout: 9000 });
    await closePair(pair);
  });

  test('opening an unread chat clears its dot at once', async ({ browser }) => {
    const pair = await signInPair(browser, 2);
    const { demo, friend, dm } = pair;
    await demo.goto('/inbox');
    const row = demo.getByRole('button', { name: new RegExp(pair.friendName) });
    // A typing mark that reaches the row shows both windows' channels are open. A mark typed before
    // the friend's socket opened is lost, so type again until one arrives.
    await friend.goto(`/inbox/${dm.id}`);
    let typed = 0;
    await expect(async () => {
      await friend.getByRole('textbox', { name: 'Message' }).fill(`are${'.'.repeat(typed++)}`);
      await expect(row.getByText(`${pair.friendName} is typing...`)).toBeVisible({ timeout: 2000 });
    }).toPass({ timeout: 30_000, intervals: [1000, 2000, 3000] });
    await friend.getByRole('textbox', { name: 'Message' }).fill('');
    await friend.goto('/home');
    await api(friend, 'POST', '/messages/create', { conversationId: dm.id, clientId: 'c_1_1111', kind: 'text', text: 'are you there?' });
    await expect(row.getByRole('img', { name: 'Unread' })).toBeVisible();
    await row.click();
    await expect(thread(demo).getByText('are you there?')).toBeVisible();
    await expect(row.getByRole('img', { name: 'Unread' })).toHaveCount(0);
    // The navigation keeps the name "Messages" and describes the count.
    const messagesLink = demo.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Messages', exact: true });
    await expect(messagesLink).toHaveAccessibleDescription(/^\d+ unread chats?$/);
    await closePair(pair);
  });

  test('a long chat pages back to its beginning with the former first message held in place', async ({ page }) => {
    await signIn(page);
    const { inbox } = await api<{ inbox: InboxRow[] }>(page, 'GET', '/inbox');
    const dm = inbox.filter((row) => row.conversationType === 'dm')[3]!;
    for (let i = 0; i < 90; i++) {
      await api(page, 'POST', '/messages/create', { conversationId: dm.id, clientId: `c_${Date.now()}_${1000 + i}`, kind: 'text', text: `paging note ${i}` });
    }
    await page.goto(`/inbox/${dm.id}`);
    const log = thread(page);
    await expect(log.getByText('paging note 89')).toBeVisible();
    for (let round = 0; round < 6; round++) {
      if (await log.getByText('Beginning of conversation').isVisible()) break;
      const firstId = await log.locator('[data-message-id]').first().getAttribute('data-message-id');
      const count = await log.locator('[data-message-id]').count();
      await log.evaluate((el) => el.scrollTo({ top: 0 }));
      await expect.poll(() => log.locator('[data-message-id]').count()).toBeGreaterThan(count);
      // The message that was first sits 8 px below the top edge.
      const offset = await log.evaluate((el, id) => {
        const row = el.querySelector(`[data-message-id="${id}"]`) as HTMLElement;
        return row.getBoundingClientRect().top - el.getBoundingClientRect().top;
      }, firstId);
      expect(Math.round(offset)).toBe(8);
    }
    await log.evaluate((el) => el.scrollTo({ top: 0 }));
    await expect(log.getByText('Beginning of conversation')).toBeVisible();
  });

  test('failures: an inbox error, an unknown conversation, a failed send, and hostile text shown as text', async ({ page }) => {
    await signIn(page);
    await page.route('**/api/inbox', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'BOOM', message: 'Inbox is resting' } }) }));
    await page.goto('/inbox');
    await expect(page.getByText('Inbox is resting')).toBeVisible();
    await page.unroute('**/api/inbox');

    await page.goto('/inbox/%2F..%2Fme');
    await expect(page.getByText('Conversation not found')).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Chat', level: 2 })).toBeVisible();
    await expect(page.getByRole('textbox', { name: 'Message' })).toHaveCount(0);

    const { inbox } = await api<{ inbox: InboxRow[] }>(page, 'GET', '/inbox');
    const dm = inbox.filter((row) => row.conversationType === 'dm')[4]!;
    await page.goto(`/inbox/${dm.id}`);
    await expect(thread(page)).toBeVisible();
    // The service goes away: the text stays in a failed bubble, the inbox row keeps its last message.
    const row = page.getByRole('list', { name: 'Conversations' }).locator('button[aria-current="page"]');
    await expect(row).toBeVisible();
    await page.route('**/api/messages/create', (route) => route.abort('connectionrefused'));
    await send(page, 'this will arrive later');
    await expect(page.getByText('Couldnt send message')).toBeVisible();
    await expect(page.getByRole('textbox', { name: 'Message' })).toHaveValue('');
    const failed = thread(page).locator('[data-message-id]', { hasText: 'this will arrive later' });
    await expect(failed).toContainText('Not sent');
    await expect(row).not.toContainText('this will arrive later');
    await expect(failed.getByRole('button', { name: 'Retry' })).toBeInViewport();
    await page.screenshot({ path: `${SHOTS}/failed-send.png` });

    // Back again: Retry sends it once, the notice goes, the row shows it.
    await page.unroute('**/api/messages/create');
    await failed.getByRole('button', { name: 'Retry' }).click();
    await expect(failed).not.toContainText('Not sent');
    await expect(page.getByText('Couldnt send message')).toHaveCount(0);
    await expect(row).toContainText('this will arrive later');
    const after = await api<{ messages: { textPlain?: string; text?: string }[] }>(page, 'GET', `/conversations/${dm.id}`);
    expect(after.messages.filter((m) => (m.textPlain ?? m.text) === 'this will arrive later')).toHaveLength(1);

    // Refused for good: Discard (from the keyboard) lets it go, and the row keeps the message before it.
    await page.route('**/api/messages/create', (route) => route.fulfill({ status: 403, contentType: 'application/json', body: JSON.stringify({ success: false, error: { code: 'FORBIDDEN', message: 'Not allowed' } }) }));
    await send(page, 'nobody will take this');
    const refused = thread(page).locator('[data-message-id]', { hasText: 'nobody will take this' });
    await expect(refused).toContainText('Not sent');
    await expect(refused.getByRole('button', { name: 'Discard' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/failed-send-discard.png` });
    await refused.getByRole('button', { name: 'Retry' }).focus();
    await page.keyboard.press('Tab');
    await expect(refused.getByRole('button', { name: 'Discard' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(refused).toHaveCount(0);
    await expect(page.getByText('Couldnt send message')).toHaveCount(0);
    await expect(page.getByRole('textbox', { name: 'Message' })).toBeFocused();
    await expect(row).toContainText('this will arrive later');
    await page.unroute('**/api/messages/create');

    const hostile = '<img src=x onerror="window.__pwned=1"> <b>bold</b>';
    await send(page, hostile);
    await expect(thread(page).getByText(hostile)).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  });

  test('after an outage the channel comes back and the next message arrives; after "Log out" no socket opens', async ({ browser }) => {
    const pair = await signInPair(browser, 0);
    const { demo, friend, dm } = pair;
    await demo.goto(`/inbox/${dm.id}`);
    await expect(thread(demo)).toBeVisible();
    const sockets = watchSockets(demo);
    await api(demo, 'POST', '/dev/realtime-outage', { on: true });
    await demo.waitForTimeout(2500);
    await api(demo, 'POST', '/dev/realtime-outage', { on: false });
    await expect.poll(() => sockets.length, { timeout: 20_000 }).toBeGreaterThan(1);
    await api(friend, 'POST', '/messages/create', { conversationId: dm.id, clientId: 'c_2_2222', kind: 'text', text: 'after the outage' });
    await expect(thread(demo).getByText('after the outage')).toBeVisible({ timeout: 20_000 });

    const opened = sockets.length;
    await demo.getByRole('button', { name: 'Account menu' }).click();
    await demo.getByRole('menuitem', { name: 'Log out' }).click();
    await expect(demo).toHaveURL(/\/(login)?$/);
    await demo.waitForTimeout(3000);
    expect(sockets.length).toBe(opened);
    await closePair(pair);
  });

  test('screenshots at 820, 821 and 1280 px', async ({ page }) => {
    await signIn(page);
    const { inbox } = await api<{ inbox: InboxRow[] }>(page, 'GET', '/inbox');
    const group = inbox.find((row) => row.conversationType === 'group')!;
    const dm = inbox.find((row) => row.conversationType === 'dm')!;
    await page.goto('/inbox');
    await expect(page.getByRole('list', { name: 'Conversations' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-list-1280.png` });
    await page.goto(`/inbox/${dm.id}`);
    await expect(thread(page)).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-chat-1280.png` });
    await page.goto(`/inbox/${group.id}`);
    await expect(thread(page)).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-group-1280.png` });

    await page.setViewportSize({ width: 821, height: 700 });
    await expect(page.getByRole('list', { name: 'Conversations' })).toBeVisible();
    await expect(page.getByRole('link', { name: 'Back to messages' })).toHaveCount(0);
    await page.screenshot({ path: `${SHOTS}-group-821.png` });
    await page.setViewportSize({ width: 820, height: 700 });
    await expect(page.getByRole('list', { name: 'Conversations' })).toBeHidden();
    await expect(page.getByRole('link', { name: 'Back to messages' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-group-820.png` });
    await page.getByRole('link', { name: 'Back to messages' }).click();
    await expect(page.getByRole('list', { name: 'Conversations' })).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-list-820.png` });
  });
});

interface Friend {
  id: string;
  username: string;
  display_name?: string | null;
}

test.describe('new chats, groups and shares', () => {
  test('the To field, a new direct chat, and a group that invites a friend and is left', async ({ page }) => {
    await signIn(page);
    const { friends } = await api<{ friends: Friend[] }>(page, 'GET', '/me/friends');
    const { inbox } = await api<{ inbox: InboxRow[] }>(page, 'GET', '/inbox');
    const dmWith = new Map(inbox.filter((r) => r.conversationType === 'dm').map((r) => [r.otherUser!.id, r.id]));
    const withChat = friends.find((f) => dmWith.has(f.id))!;
    const withoutChat = friends.find((f) => !dmWith.has(f.id))!;

    await page.goto('/inbox/new');
    await expect(page).toHaveTitle('New Message · Messages · Velto Music');
    const to = page.getByRole('textbox', { name: 'To:' });
    await expect(to).toBeFocused();
    await page.screenshot({ path: `${SHOTS}-new-direct-1280.png` });

    // "@" and the username: one lookup, then the existing chat.
    const lookups: string[] = [];
    page.on('request', (r) => {
      if (/\/api\/users\/[^/]+$/.test(new URL(r.url()).pathname)) lookups.push(r.url());
    });
    await to.fill(`@${withChat.username}`);
    await to.press('Enter');
    await expect(page).toHaveURL(new RegExp(`/inbox/${dmWith.get(withChat.id)}$`));
    expect(lookups).toHaveLength(1);

    // The shown name in capitals needs no lookup.
    await page.goto('/inbox/new');
    await page.getByRole('textbox', { name: 'To:' }).fill((withChat.display_name || withChat.username).toUpperCase());
    await page.getByRole('textbox', { name: 'To:' }).press('Enter');
    await expect(page).toHaveURL(new RegExp(`/inbox/${dmWith.get(withChat.id)}$`));
    expect(lookups).toHaveLength(1);

    // An unknown name.
    await page.goto('/inbox/new');
    await page.getByRole('textbox', { name: 'To:' }).fill('@nobody_here/../x');
    await page.getByRole('textbox', { name: 'To:' }).press('Enter');
    await expect(page.getByText('No user found for @nobody_here/../x')).toBeVisible();

    // A friend without a chat: a friend row starts one, and it has a single inbox row.
    await page.getByRole('textbox', { name: 'To:' }).fill(withoutChat.username);
    await page.getByRole('list', { name: 'Friends' }).getByRole('button', { name: new RegExp(`@${withoutChat.username}`) }).click();
    await expect(page).toHaveURL(/\/inbox\/(?!new)[^/]+$/);
    const shown = withoutChat.display_name || withoutChat.username;
    await expect(page.getByRole('heading', { name: shown, level: 2 })).toBeVisible();
    await expect(page.getByRole('list', { name: 'Conversations' }).getByRole('button', { name: new RegExp(shown) })).toHaveCount(1);

    // A group of two friends, then a third invited, then left (declining first). Only friends who
    // allow group invites can be added: find them by asking the service once per friend.
    const inviteable: Friend[] = [];
    for (const f of friends) {
      try {
        const probe = await api<{ conversationId: string }>(page, 'POST', '/messages/group/create', { memberIds: [f.id] });
        inviteable.push(f);
        await api(page, 'POST', `/messages/group/${probe.conversationId}/leave`);
      } catch {
        // This friend does not allow group invites.
      }
    }
    expect(inviteable.length).toBeGreaterThanOrEqual(3);
    await page.goto('/inbox/new');
    await page.getByRole('button', { name: 'Group', exact: true }).click();
    await expect(page.getByRole('heading', { name: 'New Group' })).toBeVisible();
    await page.getByRole('textbox', { name: 'Group name (optional)' }).fill('E2E crew');
    const friendRow = (f: Friend) => page.getByRole('list', { name: 'Friends' }).getByRole('button', { name: new RegExp(`@${f.username}$`) });
    await friendRow(inviteable[0]!).click();
    await friendRow(inviteable[1]!).click();
    await expect(page.getByText('2 selected')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-new-group-1280.png` });
    await page.getByRole('button', { name: 'Create group' }).click();
    await expect(page.getByRole('heading', { name: 'E2E crew', level: 2 })).toBeVisible();
    await expect(page.getByText('3 members')).toBeVisible();

    await page.getByRole('button', { name: 'Group options' }).click();
    const sheet = page.getByRole('dialog', { name: 'Group options' });
    await expect(sheet).toBeVisible();
    await page.screenshot({ path: `${SHOTS}-group-sheet-1280.png` });
    await sheet.getByRole('button', { name: 'Invite people' }).click();
    const inviteSheet = page.getByRole('dialog', { name: 'Invite people' });
    const invitedName = inviteable[2]!.username;
    await inviteSheet.getByRole('button', { name: `Invite ${invitedName}`, exact: true }).click();
    // After the inbox reload the new member leaves the candidates.
    await expect(inviteSheet.getByRole('button', { name: new RegExp(`(Invite|Invited) ${invitedName}$`) })).toHaveCount(0);
    await expect(page.getByText('4 members')).toBeVisible();
    await inviteSheet.getByRole('button', { name: 'Back' }).click();

    let leaves = 0;
    page.on('request', (r) => {
      if (r.url().endsWith('/leave')) leaves += 1;
    });
    page.once('dialog', (d) => void d.dismiss());
    await page.getByRole('dialog', { name: 'Group options' }).getByRole('button', { name: 'Leave chat' }).click();
    await expect(page.getByRole('dialog', { name: 'Group options' })).toBeVisible();
    expect(leaves).toBe(0);
    page.once('dialog', (d) => {
      expect(d.message()).toBe("Leave this group? You won't get new messages from it.");
      void d.accept();
    });
    await page.getByRole('dialog', { name: 'Group options' }).getByRole('button', { name: 'Leave chat' }).click();
    await expect(page).toHaveURL(/\/inbox$/);
    await expect(page.getByRole('list', { name: 'Conversations' }).getByRole('button', { name: /E2E crew/ })).toHaveCount(0);
    expect(leaves).toBe(1);
  });

  test('a song share shows as a card in both windows and opens the track; an unresolvable one vanishes without an inbox reload', async ({ browser }) => {
    const pair = await signInPair(browser, 5);
    const { demo, friend, dm } = pair;
    const search = await api<{ data: { results: { songs: { data: { id: string; attributes: { name: string } }[] } } } }>(demo, 'GET', '/music/apple/search?q=a&types=songs');
    const song = search.data.results.songs.data[0]!;
    await demo.goto(`/inbox/${dm.id}`);
    await friend.goto(`/inbox/${dm.id}`);
    await expect(thread(demo)).toBeVisible();

    await demo.getByRole('button', { name: 'Add attachment' }).click();
    const sheet = demo.getByRole('dialog', { name: 'Send' });
    await expect(sheet.getByText('Pick something to share in chat.')).toBeVisible();
    await demo.screenshot({ path: `${SHOTS}-share-menu-1280.png` });
    await sheet.getByRole('button', { name: 'Song' }).click();
    const picker = demo.getByRole('dialog', { name: 'Share a Song' });
    await picker.getByRole('textbox', { name: 'Search songs…' }).fill(song.attributes.name);
    const result = picker.getByRole('list', { name: 'Results' }).getByRole('button', { name: new RegExp(song.attributes.name) }).first();
    await expect(result).toBeVisible();
    await demo.screenshot({ path: `${SHOTS}-share-songs-1280.png` });
    await result.click();
    await expect(picker).toHaveCount(0);
    const cardAtFriend = thread(friend).getByRole('link', { name: new RegExp(song.attributes.name) }).last();
    await expect(cardAtFriend).toBeVisible();
    await expect(thread(demo).getByRole('link', { name: new RegExp(song.attributes.name) }).last()).toBeVisible();
    await cardAtFriend.click();
    await expect(friend).toHaveURL(/\/tracks\//);

    // The song cannot be resolved: the card shows, then goes, and the inbox is not reloaded.
    await demo.route('**/api/music/apple/songs/**', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"success":false}' }));
    let inboxLoads = 0;
    demo.on('request', (r) => {
      if (new URL(r.url()).pathname === '/api/inbox') inboxLoads += 1;
    });
    const before = await thread(demo).locator('[data-message-id]').count();
    await demo.getByRole('button', { name: 'Add attachment' }).click();
    await demo.getByRole('dialog', { name: 'Send' }).getByRole('button', { name: 'Song' }).click();
    await demo.getByRole('textbox', { name: 'Search songs…' }).fill(song.attributes.name);
    await demo.getByRole('list', { name: 'Results' }).getByRole('button').first().click();
    await expect(thread(demo).locator('[data-message-id]')).toHaveCount(before);
    expect(inboxLoads).toBe(0);

    // The profile picker's not-found hint quotes what was typed.
    await demo.setViewportSize({ width: 800, height: 600 });
    await demo.getByRole('button', { name: 'Add attachment' }).click();
    await demo.screenshot({ path: `${SHOTS}-share-menu-800.png` });
    await demo.getByRole('dialog', { name: 'Send' }).getByRole('button', { name: 'Profile' }).click();
    await demo.getByRole('textbox', { name: 'Enter a username…' }).fill('No/Such..User');
    await expect(demo.getByText('No user found for "No/Such..User"')).toBeVisible();
    await demo.getByRole('button', { name: 'Close' }).click();
    await expect(demo.getByRole('dialog')).toHaveCount(0);
    await closePair(pair);
  });
});

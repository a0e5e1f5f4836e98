import http from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fromLoopback } from '../security.ts';
import type { RunningService } from '../server.ts';
import { Client, DEMO_EMAIL, DEMO_PASSWORD, GOOD_PASSWORD, newVerifiedUser, startTestService } from '../test-support.ts';

let service: RunningService;

beforeAll(async () => {
  service = await startTestService({ loginLimitPerAccount: 3, loginLimitPerAddress: 1000 });
});
afterAll(async () => {
  await service?.close();
});

const client = () => new Client(service.origins.api);

async function signUp(c: Client, fields: Record<string, unknown>) {
  await c.get('/session');
  return c.post('/signup/email/web', { password: GOOD_PASSWORD, profileType: 'artist', choseAvatar: false, ...fields });
}

describe('sign-up', () => {
  it('creates an unverified account, signs it in and hands out an avatar upload when asked', async () => {
    const c = client();
    const res = await signUp(c, { email: ' New.Person@Example.test ', username: 'new_person', choseAvatar: true });
    expect(res.status).toBe(200);
    expect(res.body.success).toBe(true);
    expect(res.body.result.avatarUpload).toMatchObject({ maxBytes: expect.any(Number), contentType: 'image/jpeg' });
    expect(res.body.result.avatarUpload.uploadUrl.startsWith(service.origins.storage)).toBe(true);
    const session = await c.get('/session');
    expect(session.body.result).toMatchObject({ user: { email: 'new.person@example.test' }, emailVerified: false });
    expect(c.cookies.get('velto_session')).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it.each([
    ['a taken username', { email: 'x1@example.test', username: 'demo' }, 409, 'USERNAME_TAKEN'],
    ['a taken email', { email: DEMO_EMAIL, username: 'someone_new' }, 409, 'EMAIL_TAKEN'],
    ['a weak password', { email: 'x2@example.test', username: 'weakling', password: 'alllowercase1' }, 400, 'WEAK_PASSWORD'],
    ['a malformed email', { email: 'not-an-email', username: 'mailless' }, 400, 'BAD_REQUEST'],
    ['a username with spaces', { email: 'x3@example.test', username: 'two words' }, 400, 'USERNAME_INVALID'],
    ['an unknown profile type', { email: 'x4@example.test', username: 'typeless', profileType: 'wizard' }, 400, 'BAD_REQUEST'],
  ])('refuses %s', async (_name, fields, status, code) => {
    const res = await signUp(client(), fields);
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
  });

  it('answers username availability with a reason', async () => {
    const c = client();
    expect((await c.get('/signup/username/available', { username: 'demo' })).body.result).toMatchObject({ available: false, reason: 'taken' });
    expect((await c.get('/signup/username/available', { username: 'ab' })).body.result).toMatchObject({ available: false, reason: 'invalid' });
    expect((await c.get('/signup/username/available', { username: 'fresh.name_1' })).body.result).toMatchObject({ available: true });
  });

  it.each([
    [{ email: 'not-an-address', username: 'fine_name' }, 'Enter a valid email address.', 'email'],
    [{ email: `${'a'.repeat(250)}@x.test`, username: 'fine_name' }, 'Email addresses are at most 254 characters.', 'email'],
    [{ username: 'fine_name' }, 'Enter an email address.', 'email'],
    [{ email: 'fine@example.test', username: 'fine_name', profileType: 'wizard' }, 'The profile type must be one of: user, artist, producer, dj.', 'profileType'],
    [{ email: 'fine@example.test', username: 'fine_name', choseAvatar: 'yes' }, 'The profile picture choice must be true or false.', 'choseAvatar'],
    [{ email: ['a@b.test'], username: 'fine_name' }, 'The email address must be text.', 'email'],
  ])('refuses a sign-up with %j in a sentence a person would write', async (fields, message, field) => {
    const res = await signUp(client(), fields);
    expect(res.status).toBe(400);
    expect(res.body.error).toMatchObject({ code: 'BAD_REQUEST', message, details: { field } });
  });

  it('never half-creates an account from a malformed body', async () => {
    const c = client();
    await c.get('/session');
    const res = await c.request('POST', '/signup/email/web', { body: '{"email": "broken@', headers: {} });
    expect(res.status).toBe(400);
    expect(res.body.success).toBe(false);
    expect(service.svc.db.prepare(`SELECT COUNT(*) AS n FROM users WHERE email LIKE 'broken%'`).get()).toEqual({ n: 0 });
  });
});

describe('log-in, session and log-out', () => {
  it('logs the demo account in and out', async () => {
    const c = client();
    expect((await c.get('/session')).status).toBe(401);
    const res = await c.login(DEMO_EMAIL, DEMO_PASSWORD);
    expect(res.status).toBe(200);
    const session = await c.get('/session');
    expect(session.body.result.emailVerified).toBe(true);
    expect(session.body.result.user).toMatchObject({ email: DEMO_EMAIL, id: expect.any(String) });
    expect((await c.post('/logout')).status).toBe(200);
    expect((await c.get('/session')).status).toBe(401);
  });

  it('refuses a wrong password and then rate-limits the account with a message', async () => {
    const c = client();
    await c.get('/session');
    const wrong = await c.post('/login/email/web', { email: 'limited@example.test', password: 'Nope12345' });
    expect(wrong.status).toBe(401);
    expect(wrong.body.error.message).toBe('Wrong email or password.');
    await c.post('/login/email/web', { email: 'limited@example.test', password: 'Nope12345' });
    await c.post('/login/email/web', { email: 'limited@example.test', password: 'Nope12345' });
    const limited = await c.post('/login/email/web', { email: 'limited@example.test', password: 'Nope12345' });
    expect(limited.status).toBe(429);
    expect(limited.body.error.message).toMatch(/Too many log-in attempts/);
  });

  it('never logs a password or session token', async () => {
    const lines: string[] = [];
    const original = service.svc.log;
    service.svc.log = (m) => lines.push(m);
    try {
      const c = client();
      await c.login(DEMO_EMAIL, DEMO_PASSWORD);
      await c.post('/login/email/web', { email: DEMO_EMAIL, password: 'Wrong-Secret-99' });
      const joined = lines.join('\n');
      expect(joined).not.toContain(DEMO_PASSWORD);
      expect(joined).not.toContain('Wrong-Secret-99');
      expect(joined).not.toContain(c.cookies.get('velto_session'));
    } finally {
      service.svc.log = original;
    }
  });
});

describe('log-in limit under simultaneous guesses', () => {
  let burst: RunningService;
  beforeAll(async () => {
    burst = await startTestService({ loginLimitPerAccount: 10, loginLimitPerAddress: 50 });
  });
  afterAll(async () => {
    await burst?.close();
  });

  const statuses = async (emails: string[], password: string) => {
    const c = new Client(burst.origins.api);
    await c.get('/session');
    const answers = await Promise.all(emails.map((email) => c.post('/login/email/web', { email, password })));
    const count = (status: number) => answers.filter((a) => a.status === status).length;
    return { checked: count(401), limited: count(429), other: answers.length - count(401) - count(429) };
  };

  it('checks no more passwords than the limits allow, for one account and for one address', async () => {
    // A right password gives its place back: it does not use up the address's attempts.
    const demo = await new Client(burst.origins.api).login(DEMO_EMAIL, DEMO_PASSWORD);
    expect(demo.status).toBe(200);
    expect(await statuses(Array(60).fill('target@example.test'), 'Wrong12345')).toEqual({ checked: 10, limited: 50, other: 0 });
    const many = Array.from({ length: 120 }, (_, i) => `guess${i}@example.test`);
    // Ten attempts of the same address were counted above; forty remain of its fifty.
    expect(await statuses(many, 'Wrong12345')).toEqual({ checked: 40, limited: 80, other: 0 });
  });
});

describe('anti-forgery rule', () => {
  it('refuses a state change without the token or a trusted origin, and accepts either', async () => {
    const c = client();
    await c.login(DEMO_EMAIL, DEMO_PASSWORD);
    c.sendCsrf = false;
    const bare = await c.post('/music/songs/none/like');
    expect(bare.status).toBe(403);
    expect(bare.body.error.code).toBe('CSRF_FAILED');
    const foreign = await c.request('POST', '/logout', { headers: { origin: 'https://evil.example' } });
    expect(foreign.status).toBe(403);
    const wrongToken = await c.request('POST', '/logout', { headers: { 'x-csrf-token': 'guess' } });
    expect(wrongToken.status).toBe(403);
    const trusted = await c.request('POST', '/logout', { headers: { origin: 'velto://localhost' } });
    expect(trusted.status).toBe(200);
    c.sendCsrf = true;
  });

  it('sets a document-readable anti-forgery cookie and an HttpOnly session cookie', async () => {
    const res = await fetch(`${service.origins.api}/api/session`);
    const csrf = res.headers.getSetCookie().find((l) => l.startsWith('csrfToken='))!;
    expect(csrf).toMatch(/SameSite=Lax/);
    expect(csrf).not.toMatch(/HttpOnly/);
    const c = client();
    await c.get('/session');
    const login = await fetch(`${service.origins.api}/api/login/email/web`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', cookie: c.cookieHeader(), 'x-csrf-token': c.cookies.get('csrfToken')! },
      body: JSON.stringify({ email: DEMO_EMAIL, password: DEMO_PASSWORD }),
    });
    const session = login.headers.getSetCookie().find((l) => l.startsWith('velto_session='))!;
    expect(session).toMatch(/HttpOnly/);
    expect(session).toMatch(/SameSite=Lax/);
  });
});

describe('email verification', () => {
  async function fresh(username: string) {
    const c = client();
    await signUp(c, { email: `${username}@example.test`, username });
    return c;
  }
  const lastCode = async (c: Client, email: string) => (await c.get('/dev/mailbox', { email })).body.result[0].code as string;

  it('keeps an unverified account out of verified endpoints until the code is confirmed', async () => {
    const c = await fresh('verify_me');
    const before = await c.get('/me');
    expect(before.status).toBe(403);
    expect(before.body.error.code).toBe('EMAIL_NOT_VERIFIED');
    const sent = await c.post('/email/verify/send');
    expect(sent.body.result).toMatchObject({ cooldownSeconds: 45, expiresAt: expect.any(String) });
    const code = await lastCode(c, 'verify_me@example.test');
    expect(code).toMatch(/^\d{6}$/);
    expect((await c.post('/email/verify/confirm', { code })).body.result).toMatchObject({ verified: true });
    expect((await c.get('/me')).status).toBe(200);
    expect((await c.post('/email/verify/send')).body.result).toEqual({ alreadyVerified: true });
  });

  it('answers a resend within the cooldown with EMAIL_VERIFY_COOLDOWN', async () => {
    const c = await fresh('cool_down');
    await c.post('/email/verify/send');
    const again = await c.post('/email/verify/send');
    expect(again.status).toBe(429);
    expect(again.body.error.code).toBe('EMAIL_VERIFY_COOLDOWN');
    expect(again.body.error.details.cooldownSeconds).toBeGreaterThan(40);
  });

  it('counts wrong codes and locks after five', async () => {
    const c = await fresh('wrong_codes');
    await c.post('/email/verify/send');
    const code = await lastCode(c, 'wrong_codes@example.test');
    const wrong = code === '000000' ? '000001' : '000000';
    for (let i = 0; i < 4; i++) {
      const res = await c.post('/email/verify/confirm', { code: wrong });
      expect(res.body.error.code).toBe('EMAIL_VERIFY_INVALID_CODE');
    }
    expect((await c.post('/email/verify/confirm', { code: wrong })).body.error.code).toBe('EMAIL_VERIFY_TOO_MANY_ATTEMPTS');
    expect((await c.post('/email/verify/confirm', { code })).body.error.code).toBe('EMAIL_VERIFY_TOO_MANY_ATTEMPTS');
  });

  it('refuses an expired code', async () => {
    const c = await fresh('expired_code');
    await c.post('/email/verify/send');
    const code = await lastCode(c, 'expired_code@example.test');
    service.svc.db.prepare(`UPDATE email_codes SET expires_at = '2000-01-01T00:00:00.000Z'`).run();
    const res = await c.post('/email/verify/confirm', { code });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe('EMAIL_VERIFY_CODE_EXPIRED');
  });
});

describe('password reset', () => {
  /** Asks for a reset mail and returns the mailed link. */
  async function mailedLink(email: string): Promise<string> {
    const c = client();
    await c.get('/session');
    expect((await c.post('/password/reset/send', { email })).body.result).toEqual({ sent: true });
    // An unknown address gets the same answer.
    expect((await c.post('/password/reset/send', { email: `nobody.${email}` })).body.result).toEqual({ sent: true });
    return (await c.get('/dev/mailbox', { email })).body.result[0].link as string;
  }

  /** The reset page's hidden fields, read from its HTML as a browser would submit them. */
  async function openPage(link: string): Promise<{ html: string; fields: Record<string, string> }> {
    const res = await fetch(link);
    expect(res.headers.get('referrer-policy')).toBe('no-referrer');
    const html = await res.text();
    const fields: Record<string, string> = {};
    for (const [, name, value] of html.matchAll(/<input type="hidden" name="([a-z_]+)" value="([^"]*)">/g)) fields[name!] = value!;
    return { html, fields };
  }

  /** A form post as Chromium sends it from that page: `Origin: null` (no referrer), no token header. */
  const postForm = (fields: Record<string, string>, headers: Record<string, string> = {}) =>
    fetch(`${service.origins.api}/password/reset`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded', origin: 'null', ...headers },
      body: new URLSearchParams(fields).toString(),
    });

  it('mails a link whose page, posted as a browser posts it, sets a new password and ends old sessions', async () => {
    const { client: old } = await newVerifiedUser(service, 'forgetful');
    const link = await mailedLink('forgetful@example.test');
    expect(link.startsWith(`${service.origins.api}/password/reset?token=`)).toBe(true);
    const { html, fields } = await openPage(link);
    expect(html).toContain('Choose a new password');
    expect(fields.token).toBe(new URL(link).searchParams.get('token'));
    expect(fields.form_token).toMatch(/^[A-Za-z0-9_-]{43}$/);

    const weak = await postForm({ ...fields, password: 'short' });
    expect(weak.status).toBe(400);
    const again = await weak.text();
    expect(again).toContain('Use at least 8 characters with one uppercase letter and one number.');
    expect(again).toContain(`name="form_token" value="${fields.form_token}"`);

    const post = await postForm({ ...fields, password: 'BrandNew123' });
    expect(post.status).toBe(200);
    expect(post.headers.get('content-type')).toMatch(/^text\/html/);
    expect(await post.text()).toContain('<h1>Password changed</h1>');
    expect((await old.get('/session')).status).toBe(401);
    expect((await client().login('forgetful@example.test', 'BrandNew123')).status).toBe(200);

    const reuse = await postForm({ ...fields, password: 'Another123' });
    expect(reuse.status).toBe(400);
    expect(await reuse.text()).toContain('This link has expired');
  });

  it('refuses a post without its page\'s form token with a page, and keeps the password', async () => {
    await newVerifiedUser(service, 'guarded');
    const first = await openPage(await mailedLink('guarded@example.test'));
    const second = await openPage(await mailedLink('guarded@example.test'));
    const { token } = second.fields;
    const cases: [string, Record<string, string>, Record<string, string>][] = [
      ['no form token', { token: token! }, {}],
      ['a made-up form token', { token: token!, form_token: 'x'.repeat(43) }, {}],
      ['the form token of another link', { token: token!, form_token: first.fields.form_token! }, {}],
      ['a trusted origin but no form token', { token: token! }, { origin: service.origins.api }],
    ];
    for (const [name, fields, headers] of cases) {
      const res = await postForm({ ...fields, password: 'Takeover123' }, headers);
      expect(res.status, name).toBe(403);
      expect(res.headers.get('content-type'), name).toMatch(/^text\/html/);
      expect(await res.text(), name).toContain('Your password was not changed.');
    }
    expect((await client().login('guarded@example.test', 'Takeover123')).status).toBe(401);
    expect((await client().login('guarded@example.test', GOOD_PASSWORD)).status).toBe(200);
  });

  it('answers a body it cannot read with a page too', async () => {
    const res = await postForm({ token: 't', password: 'x'.repeat(9000) });
    expect(res.status).toBe(413);
    expect(res.headers.get('content-type')).toMatch(/^text\/html/);
    expect(await res.text()).toContain('Something went wrong');
  });

  it('still refuses API posts with `Origin: null` and no token header', async () => {
    const res = await fetch(`${service.origins.api}/api/password/reset/send`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', origin: 'null' },
      body: JSON.stringify({ email: DEMO_EMAIL }),
    });
    expect(res.status).toBe(403);
    expect((await res.json()).error.code).toBe('CSRF_FAILED');
  });
});

describe('development mailbox', () => {
  const getMailbox = (origin: string, host?: string) =>
    new Promise<number>((resolve, reject) => {
      const url = new URL(`${origin}/api/dev/mailbox?email=${encodeURIComponent(DEMO_EMAIL)}`);
      http.get(url, { headers: host ? { host } : {} }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      }).on('error', reject);
    });

  it('answers only requests made on this machine to a loopback name', async () => {
    expect(await getMailbox(service.origins.api)).toBe(200);
    expect(await getMailbox(service.origins.api, 'localhost:8787')).toBe(200);
    // A foreign site whose name resolves to this machine.
    expect(await getMailbox(service.origins.api, 'rebind.evil.example')).toBe(404);
  });

  it.each([
    ['127.0.0.1', '127.0.0.1:8787', true],
    ['::ffff:127.0.0.1', 'localhost', true],
    ['::1', '[::1]:8787', true],
    ['192.168.1.20', '127.0.0.1:8787', false],
    ['::ffff:10.0.0.5', 'localhost', false],
    ['127.0.0.1', 'velto.example', false],
    ['127.0.0.1', undefined, false],
    [undefined, 'localhost', false],
  ])('from %s to host %s counts as loopback: %s', (peer, host, expected) => {
    expect(fromLoopback(peer, host)).toBe(expected);
  });

  it('does not exist when the service runs with --production', async () => {
    const production = await startTestService({ mode: 'production' });
    try {
      expect(await getMailbox(production.origins.api)).toBe(404);
    } finally {
      await production.close();
    }
  });
});

describe('account deletion', () => {
  it('deletes the account and its session', async () => {
    const { client: c, user } = await newVerifiedUser(service, 'leaving_soon');
    expect((await c.post('/me/delete')).status).toBe(200);
    expect((await c.get('/session')).status).toBe(401);
    expect(service.svc.db.prepare('SELECT 1 FROM users WHERE id = ?').get(user.id)).toBeUndefined();
    expect((await client().login('leaving_soon@example.test', GOOD_PASSWORD)).status).toBe(401);
  });
});

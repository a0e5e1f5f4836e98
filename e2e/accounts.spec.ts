// Account flows in Chromium against the stand-in service: sign-up with a photo, email verification
// through the development mailbox, log-out and log-in, password reset, preferences, deletion.
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { DEMO_EMAIL, expect, mailbox, newVerifiedAccount, signIn, test } from './fixtures';
import { projectRoot } from './service';

const PHOTO = join(projectRoot, 'ui/public/brand/logo.png');

const shellNav = (page: Page) => page.getByRole('navigation', { name: 'Main' });

test.describe.serial('a new account', () => {
  const stamp = Date.now().toString(36);
  const email = `new.${stamp}@velto.test`;
  const password = 'Underground9';
  const username = `e2e.${stamp}`;

  test('signs up with a photo, verifies its address from the mailbox and reaches the shell', { tag: '@dev-build' }, async ({ page }) => {
    await page.goto('/');
    await page.getByRole('link', { name: 'Get Started', exact: true }).click();
    await expect(page).toHaveURL(/\/signup$/);
    await expect(page).toHaveTitle('Sign up · Velto Music');

    await page.getByLabel('Email').fill(`  ${email}`);
    await page.getByLabel('Password', { exact: true }).fill(password);
    await page.getByRole('button', { name: 'Continue' }).click();

    await expect(page.getByRole('heading', { name: 'When were you born?' })).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();

    await expect(page.getByLabel('Username')).toBeFocused();
    await page.getByLabel('Username').fill('demo');
    await expect(page.getByText('Taken')).toBeVisible();
    await page.getByLabel('Username').fill(username.toUpperCase());
    await expect(page.getByText(`@${username}`)).toBeVisible();
    await expect(page.getByText('Available')).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();

    await page.getByText('Producer').click();
    await page.getByRole('button', { name: 'Continue' }).click();

    await page.getByLabel('Profile photo').setInputFiles(PHOTO);
    await expect(page.getByAltText('Chosen profile photo')).toBeVisible();
    await page.getByRole('button', { name: 'Continue' }).click();

    await page.getByRole('checkbox', { name: 'I agree to the Terms and Privacy Policy' }).check();
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByRole('status')).toHaveText('Setting up your profile');
    await expect(page.getByRole('status')).toHaveText('Tuning your feed');

    // A new account meets the verification page first, whatever the path.
    await expect(page.getByRole('heading', { name: 'Verify your email' })).toBeVisible();
    await expect(page).toHaveURL(/\/home$/);
    await expect(page.getByText(email)).toBeVisible();
    const session = await (await page.request.get('/api/session')).json();
    expect(session.result.user.avatarUrl).toBeTruthy();

    await page.getByRole('button', { name: 'Send verification code' }).click();
    await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
    await expect(page.getByRole('button', { name: /Resend code in \d+s/ })).toBeDisabled();
    const [mail] = await mailbox(page.request, email);
    expect(mail?.code).toMatch(/^\d{6}$/);

    // A wrong code first: the message shows and the field is cleared for another try.
    const wrong = mail!.code === '000000' ? '111111' : '000000';
    await page.getByLabel('Verification code').pressSequentially(wrong);
    await page.keyboard.press('Enter');
    await expect(page.getByRole('alert')).toBeVisible();
    await expect(page.getByLabel('Verification code')).toHaveValue('');
    await expect(page.getByLabel('Verification code')).toBeFocused();

    await page.getByLabel('Verification code').pressSequentially(mail!.code!);
    await page.getByRole('button', { name: 'Submit' }).click();
    await expect(page.getByText('Email verified')).toBeVisible();
    await expect(shellNav(page)).toBeVisible();
    await expect(page.getByRole('heading', { name: 'Verify your email' })).toHaveCount(0);
  });

  test('logs out, is refused with a wrong password and let in with the right one', { tag: '@dev-build' }, async ({ page }) => {
    await signIn(page, email, password);

    await page.goto('/settings');
    await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeVisible();
    await expect(page.getByText(email)).toBeVisible();
    await page.getByRole('button', { name: 'Log out' }).click();
    await expect(page).toHaveURL(/\/login$/);

    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill('Wrong-password-1');
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page.getByRole('alert')).toHaveText('Wrong email or password.');
    await expect(page.getByLabel('Email')).toHaveValue(email);

    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page).toHaveURL(/\/home$/);
    await expect(shellNav(page)).toBeVisible();

    // Signed in, the public pages lead into the app.
    await page.goto('/login');
    await expect(page).toHaveURL(/\/home$/);
    await page.goto('/');
    await expect(page.getByRole('link', { name: 'Open app', exact: true })).toBeVisible();
    await expect(page.getByRole('link', { name: 'Open App', exact: true })).toBeVisible();
  });

  test('deletes the account after two confirmations, and its log-in stops working', async ({ page }) => {
    await signIn(page, email, password);
    await page.goto('/settings');
    const questions: string[] = [];
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void dialog.accept();
    });
    await page.getByRole('button', { name: 'Delete account' }).click();
    await expect(page).toHaveURL(/\/login$/);
    expect(questions).toEqual([
      'Delete your account? This permanently removes your Velto account and will be processed within 7 days.',
      'Just checking — delete your account for real?',
    ]);

    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page.getByRole('alert')).toHaveText('Wrong email or password.');
  });
});

test('a forgotten password: the log-in page carries the email to the reset page, which mails a link', { tag: '@dev-build' }, async ({ page }) => {
  await page.goto('/login');
  await page.getByLabel('Email').fill(DEMO_EMAIL);
  await page.getByRole('link', { name: 'Forgot password?' }).click();
  await expect(page).toHaveURL(`/forgot-password?email=${encodeURIComponent(DEMO_EMAIL)}`);
  await expect(page).toHaveTitle('Reset password · Velto Music');
  await expect(page.getByLabel('Email')).toHaveValue(DEMO_EMAIL);
  const before = (await mailbox(page.request, DEMO_EMAIL)).filter((m) => m.link).length;
  await page.getByRole('button', { name: 'Send reset link' }).click();
  await expect(
    page.getByText(`If an account exists for ${DEMO_EMAIL}, you'll get a reset link shortly.`, { exact: false }),
  ).toBeVisible();
  const links = (await mailbox(page.request, DEMO_EMAIL)).filter((m) => m.link);
  expect(links.length).toBe(before + 1);
  await page.getByRole('link', { name: 'Back to log in' }).click();
  await expect(page).toHaveURL(/\/login$/);
});

test('Change Password: the mailed link\'s page sets a new password, posted as the browser posts it, and it signs in', async ({ page }) => {
  const account = await newVerifiedAccount('reset');
  const newPassword = 'Fresh-start42';
  await signIn(page, account.email, account.password);
  await page.goto('/settings');
  await page.getByRole('button', { name: 'Change Password' }).click();
  await expect(page).toHaveURL(`/forgot-password?email=${encodeURIComponent(account.email)}`);
  await expect(page.getByLabel('Email')).toHaveValue(account.email);
  await page.getByRole('button', { name: 'Send reset link' }).click();
  await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
  const [mail] = (await mailbox(page.request, account.email)).filter((m) => m.link);
  expect(mail?.link).toBeTruthy();

  // The link opens in the browser; its form is posted by Chromium itself.
  await page.goto(mail!.link!);
  await expect(page).toHaveTitle('Choose a new password · Velto Music');
  await page.getByLabel('New password').fill('weak');
  await page.getByLabel('New password').evaluate((field: HTMLInputElement) => field.removeAttribute('minlength'));
  await page.getByRole('button', { name: 'Save password' }).click();
  await expect(page.getByRole('alert')).toHaveText('Use at least 8 characters with one uppercase letter and one number.');

  const posted = page.waitForRequest((request) => request.method() === 'POST' && new URL(request.url()).pathname === '/password/reset');
  await page.getByLabel('New password').fill(newPassword);
  await page.getByRole('button', { name: 'Save password' }).click();
  expect((await posted).headers().origin).toBe('null');
  await expect(page.getByRole('heading', { name: 'Password changed', level: 1 })).toBeVisible();
  await page.screenshot({ path: 'e2e/artifacts/password-changed.png' });

  // The old session has ended; the old password no longer works, the new one does.
  await page.goto('/home');
  await expect(page).toHaveURL(/\/login$/);
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByRole('button', { name: 'Log in' }).click();
  await expect(page.getByRole('alert')).toHaveText('Wrong email or password.');
  await signIn(page, account.email, newPassword);

  // The link works once.
  await page.goto(mail!.link!);
  await expect(page.getByRole('heading', { name: 'This link has expired' })).toBeVisible();
});

test('a preference changed in settings is still there after a reload', async ({ page }) => {
  await signIn(page);
  await page.goto('/settings');
  await expect(page).toHaveTitle('Settings · Velto Music');
  const format = page.getByRole('group', { name: 'Time format' });
  await format.getByRole('button', { name: '24-hour' }).click();
  const shuffle = page.getByRole('button', { name: 'Shuffle Music' });
  await shuffle.click();
  await expect(shuffle).toHaveAttribute('aria-pressed', 'true');

  await page.reload();
  await expect(format.getByRole('button', { name: '24-hour' })).toHaveAttribute('aria-pressed', 'true');
  await expect(shuffle).toHaveAttribute('aria-pressed', 'true');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('velto-ui-preferences') ?? '{}'));
  expect(stored).toMatchObject({ version: 0, state: { hourCycle: '24', shuffle: true } });
});

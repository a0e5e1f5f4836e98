import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { codeDigits, VerifyEmailPage } from './verify-email-page.tsx';
import { advance, clockedUser, fail, fakeSession, deferred, ok, renderScreen, stubApi, useFakeClock, USER } from './test-support.tsx';

const SEND = 'POST /email/verify/send';
const CONFIRM = 'POST /email/verify/confirm';

beforeEach(useFakeClock);
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function renderPage(handlers: Parameters<typeof stubApi>[0], session = fakeSession({ status: 'signedIn', user: USER })) {
  const api = stubApi(handlers);
  renderScreen(<VerifyEmailPage />, { path: '/home', controller: session.controller });
  return { api, controller: session.controller };
}

const codeField = () => screen.getByLabelText('Verification code');
const resend = () => screen.getByRole('button', { name: /Resend code|Sending…/ });

async function toCodePhase() {
  const user = clockedUser();
  await user.click(screen.getByRole('button', { name: 'Send verification code' }));
  await advance(0);
  expect(screen.getByRole('heading', { name: 'Check your email' })).toBeInTheDocument();
  return user;
}

describe('email verification page', () => {
  it('sends a code and waits out the cooldown the service names', async () => {
    const expires = new Date(2026, 4, 20, 14, 5);
    const { api } = renderPage({ [SEND]: () => ok({ expiresAt: expires.toISOString(), cooldownSeconds: 30 }) });
    expect(document.title).toBe('Verify email · Velto Music');
    expect(screen.getByText('ana@velto.test')).toBeInTheDocument();
    await toCodePhase();
    expect(api.calls(SEND)).toHaveLength(1);
    expect(api.calls(SEND)[0]!.body).toBeUndefined();
    expect(screen.getByText('Code sent to ana@velto.test. Enter the 6-digit code below.')).toBeInTheDocument();
    expect(screen.getByText(`Expires ${expires.toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' })}`)).toBeInTheDocument();
    expect(codeField()).toHaveFocus();
    expect(resend()).toHaveTextContent('Resend code in 30s');
    expect(resend()).toBeDisabled();
    await advance(1000);
    expect(resend()).toHaveTextContent('Resend code in 29s');
    await advance(29_000);
    expect(resend()).toHaveTextContent(/^Resend code$/);
    expect(resend()).toBeEnabled();
  });

  it('starts a 45 second cooldown when the answer names none and shows no expiry without a valid time', async () => {
    renderPage({ [SEND]: () => ok({ expiresAt: 'soon' }) });
    await toCodePhase();
    expect(resend()).toHaveTextContent('Resend code in 45s');
    expect(screen.queryByText(/^Expires/)).toBeNull();
  });

  it('moves on to the code on a cooldown refusal, keeping a countdown that already runs', async () => {
    const answers = [ok({ cooldownSeconds: 20 }), fail(429, 'EMAIL_VERIFY_COOLDOWN', 'Wait a moment before asking again')];
    const { api } = renderPage({ [SEND]: () => answers.shift()! });
    const user = await toCodePhase();
    await advance(5000);
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(screen.getByRole('button', { name: 'Send verification code' }));
    await advance(0);
    expect(api.calls(SEND)).toHaveLength(2);
    expect(screen.getByRole('alert')).toHaveTextContent('Wait a moment before asking again');
    expect(resend()).toHaveTextContent('Resend code in 15s');
  });

  it('goes to the code with a 45 second countdown when the first send is refused for cooldown', async () => {
    renderPage({ [SEND]: () => fail(429, 'EMAIL_VERIFY_COOLDOWN', 'Too soon') });
    await toCodePhase();
    expect(resend()).toHaveTextContent('Resend code in 45s');
    expect(screen.getByRole('alert')).toHaveTextContent('Too soon');
  });

  it.each([
    [fail(500, 'MAIL_DOWN', 'Mail is down'), 'Mail is down'],
    [
      () => {
        throw new TypeError('Failed to fetch');
      },
      'Couldnt send code — try again',
    ],
  ])('stays on the prompt with the failure of a send', async (answer, text) => {
    renderPage({ [SEND]: typeof answer === 'function' ? answer : () => answer });
    await clockedUser().click(screen.getByRole('button', { name: 'Send verification code' }));
    await advance(0);
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('heading', { name: 'Verify your email' })).toBeInTheDocument();
  });

  it('refreshes the session when the address turns out to be verified already', async () => {
    const { controller } = renderPage({ [SEND]: () => ok({ alreadyVerified: true }) });
    await clockedUser().click(screen.getByRole('button', { name: 'Send verification code' }));
    await advance(0);
    expect(controller.refresh).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('alert')).toHaveTextContent('Couldnt confirm verification status. Try again.');
  });

  it.each([
    ['12 34-56', '123456'],
    ['1234567', '123456'],
    ['ab1c2', '12'],
  ])('keeps only the digits of %j', (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });

  it('fills the boxes from a pasted code and ignores a seventh digit', async () => {
    renderPage({ [SEND]: () => ok({ cooldownSeconds: 30 }) });
    const user = await toCodePhase();
    const submit = screen.getByRole('button', { name: 'Submit' });
    expect(submit).toBeDisabled();
    await user.paste('12 34-56');
    expect(codeField()).toHaveValue('123456');
    expect(submit).toBeEnabled();
    await user.keyboard('7');
    expect(codeField()).toHaveValue('123456');
  });

  it('accepts the code, then after a second marks the session verified and refreshes it once', async () => {
    const { api, controller } = renderPage({
      [SEND]: () => ok({ cooldownSeconds: 30 }),
      [CONFIRM]: () => ok({ verified: true }),
    });
    const user = await toCodePhase();
    await user.keyboard('654321{Enter}');
    await advance(0);
    expect(api.calls(CONFIRM).map((r) => r.body)).toEqual([{ code: '654321' }]);
    expect(screen.getByText('Email verified')).toBeInTheDocument();
    expect(screen.getByText('Redirecting…')).toBeInTheDocument();
    await advance(999);
    expect(controller.markEmailVerified).not.toHaveBeenCalled();
    await advance(1);
    expect(controller.markEmailVerified).toHaveBeenCalledTimes(1);
    expect(controller.refresh).toHaveBeenCalledTimes(1);
    await advance(5000);
    expect(controller.refresh).toHaveBeenCalledTimes(1);
  });

  it('sends one confirmation however often the code is submitted while it runs', async () => {
    const answer = deferred<ReturnType<typeof ok>>();
    const { api } = renderPage({ [SEND]: () => ok({ cooldownSeconds: 30 }), [CONFIRM]: () => answer.promise });
    const user = await toCodePhase();
    await user.paste('111111');
    const form = codeField().closest('form')!;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await user.keyboard('{Enter}');
    expect(api.calls(CONFIRM)).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Verifying…' })).toBeDisabled();
    await act(async () => answer.resolve(ok({ alreadyVerified: true })));
    expect(screen.getByText('Email verified')).toBeInTheDocument();
  });

  it.each([
    ['an invalid code', fail(400, 'EMAIL_VERIFY_INVALID_CODE', 'That code is not right'), 'That code is not right', false],
    ['too many attempts', fail(429, 'EMAIL_VERIFY_TOO_MANY_ATTEMPTS', 'x'), 'Too many attempts. Request a new code.', true],
    ['an expired code', fail(400, 'EMAIL_VERIFY_CODE_EXPIRED', 'x'), 'That code expired. Request a new one.', true],
    ['another refusal', fail(500, 'INTERNAL', 'Service trouble'), 'Service trouble', false],
    ['an answer without verification', ok({ verified: false }), 'Could not verify that code. Try again.', false],
  ])('on %s shows its text, shakes, clears the code and refocuses it', async (_, answer, text, resendNow) => {
    renderPage({ [SEND]: () => ok({ cooldownSeconds: 30 }), [CONFIRM]: () => answer });
    const user = await toCodePhase();
    await user.keyboard('123456{Enter}');
    await advance(0);
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(codeField()).toHaveValue('');
    expect(codeField()).toHaveFocus();
    const panel = codeField().parentElement!;
    expect(panel).toHaveAttribute('data-shaking');
    await advance(420);
    expect(panel).not.toHaveAttribute('data-shaking');
    expect(resend()).toHaveProperty('disabled', !resendNow);

    // Typing again clears the message.
    await user.keyboard('1');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('returns from the code to the prompt, forgetting the code and the message', async () => {
    renderPage({ [SEND]: () => ok({ cooldownSeconds: 30 }), [CONFIRM]: () => fail(400, 'EMAIL_VERIFY_INVALID_CODE', 'Nope') });
    const user = await toCodePhase();
    await user.keyboard('123456{Enter}');
    await advance(0);
    await user.keyboard('12');
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('heading', { name: 'Verify your email' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Send verification code' }));
    await advance(0);
    expect(codeField()).toHaveValue('');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('logs out from the prompt', async () => {
    const { controller } = renderPage({});
    await clockedUser().click(screen.getByRole('button', { name: 'Log out' }));
    expect(controller.logout).toHaveBeenCalledTimes(1);
  });
});

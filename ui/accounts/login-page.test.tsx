import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import { LandingPage } from './landing-page.tsx';
import { forgotPasswordHref } from './forgot-password-page.tsx';
import { LoginPage } from './login-page.tsx';
import { fakeSession, deferred, renderScreen, USER } from './test-support.tsx';

afterEach(() => vi.unstubAllGlobals());

describe('landing page', () => {
  it.each([
    ['signedOut', false],
    ['loading', false],
    ['signedIn', true],
  ] as const)('while the session is %s offers the matching ways in', (status, signedIn) => {
    renderScreen(<LandingPage />, { path: '/', session: { status, user: signedIn ? USER : null } });
    const links = screen.getAllByRole('link').map((link) => [link.textContent, link.getAttribute('href')]);
    if (signedIn) {
      expect(links).toEqual(expect.arrayContaining([['Open app', '/home'], ['Open App', '/home']]));
      expect(screen.queryByRole('link', { name: 'Get started' })).toBeNull();
      expect(screen.queryByRole('link', { name: 'I already have an account' })).toBeNull();
    } else {
      expect(links).toEqual(
        expect.arrayContaining([
          ['Log in', '/login'],
          ['Get started', '/signup'],
          ['Get Started', '/signup'],
          ['I already have an account', '/login'],
        ]),
      );
      expect(screen.queryByRole('link', { name: /open app/i })).toBeNull();
    }
    expect(screen.getByRole('heading', { name: 'Discover Underground Music' })).toBeInTheDocument();
    expect(document.title).toBe('Velto Music');
  });
});

describe('log-in page', () => {
  const fill = async (email: string, password: string) => {
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Email'), email);
    await user.type(screen.getByLabelText('Password'), password);
    return user;
  };

  it('takes the email from the address and hands the focus to the password', () => {
    renderScreen(<LoginPage />, { path: '/login', at: `/login?email=${encodeURIComponent('ana+1@velto.test')}` });
    expect(screen.getByLabelText('Email')).toHaveValue('ana+1@velto.test');
    expect(screen.getByLabelText('Password')).toHaveFocus();
  });

  it('sends the email trimmed and the password exactly as typed, then goes home', async () => {
    const { session } = renderScreen(<LoginPage />, { path: '/login' });
    const user = await fill('  ana@velto.test  ', ' Secret 123 ');
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(session.controller.login).toHaveBeenCalledWith({ email: 'ana@velto.test', password: ' Secret 123 ' });
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/home'));
  });

  it.each([
    ['the service refuses', new ApiError('Wrong email or password', 401, 'INVALID_CREDENTIALS'), 'Wrong email or password'],
    ['the network fails', new TypeError('Failed to fetch'), 'Couldnt log you in — try again'],
  ])('when %s it shows the right message, keeps what was typed and focuses the message', async (_, failure, text) => {
    const { controller } = fakeSession();
    controller.login.mockRejectedValueOnce(failure);
    renderScreen(<LoginPage />, { path: '/login', controller });
    const user = await fill('ana@velto.test', 'password1');
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(text);
    await waitFor(() => expect(alert).toHaveFocus());
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    expect(screen.getByLabelText('Password')).toHaveValue('password1');
    expect(screen.getByRole('button', { name: 'Log in' })).toBeEnabled();
    expect(screen.getByTestId('where')).toHaveTextContent('/login');

    // The message stays while the fields are edited, and goes with the next submission.
    await user.type(screen.getByLabelText('Password'), 'x');
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    controller.login.mockImplementationOnce(() => new Promise(() => {}));
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends one request for a double click and disables the button until the answer', async () => {
    const { controller } = fakeSession();
    const answer = deferred<void>();
    controller.login.mockReturnValueOnce(answer.promise);
    renderScreen(<LoginPage />, { path: '/login', controller });
    const user = await fill('ana@velto.test', 'password1');
    await user.dblClick(screen.getByRole('button', { name: 'Log in' }));
    await user.keyboard('{Enter}');
    expect(controller.login).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Logging in…' })).toBeDisabled();
    await act(async () => answer.resolve());
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/home'));
  });

  it('tabs from email to password to "Log in", then to "Forgot password?"; the email takes at most 254 characters', async () => {
    const user = userEvent.setup();
    renderScreen(<LoginPage />, { path: '/login' });
    const email = screen.getByLabelText('Email');
    expect(email).toHaveFocus();
    expect(email).toHaveAttribute('maxLength', '254');
    expect(email).toHaveAttribute('autoComplete', 'email');
    const order = [screen.getByLabelText('Password'), screen.getByRole('button', { name: 'Log in' }), screen.getByRole('link', { name: 'Forgot password?' })];
    for (const next of order) {
      await user.tab();
      expect(next).toHaveFocus();
    }
  });

  it('submits with Enter from the password field', async () => {
    const { session } = renderScreen(<LoginPage />, { path: '/login' });
    const user = await fill('ana@velto.test', 'password1');
    await user.keyboard('{Enter}');
    expect(session.controller.login).toHaveBeenCalledTimes(1);
  });

  it('leads "Forgot password?" to the reset page with the typed email percent-encoded', async () => {
    renderScreen(<LoginPage />, { path: '/login' });
    const link = screen.getByRole('link', { name: 'Forgot password?' });
    expect(link).toHaveAttribute('href', '/forgot-password');
    await userEvent.setup().type(screen.getByLabelText('Email'), 'a b@c.de');
    expect(link).toHaveAttribute('href', '/forgot-password?email=a%20b%40c.de');
  });

  it.each([
    ['', '/forgot-password'],
    ['   ', '/forgot-password'],
    [' x y@z.io ', '/forgot-password?email=x%20y%40z.io'],
    ['a+b@c.de', '/forgot-password?email=a%2Bb%40c.de'],
  ])('builds the reset address for %j', (email, href) => {
    expect(forgotPasswordHref(email)).toBe(href);
  });

  it('sends a signed-in person on to "/home" in place of the log-in entry', () => {
    renderScreen(<LoginPage />, { path: '/login', session: { status: 'signedIn', user: USER, emailVerified: true } });
    expect(screen.getByTestId('where')).toHaveTextContent('/home');
    expect(screen.queryByRole('button', { name: 'Log in' })).toBeNull();
  });
});

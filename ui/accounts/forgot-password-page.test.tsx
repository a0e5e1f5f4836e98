import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ForgotPasswordPage, resetPageState } from './forgot-password-page.tsx';
import { fail, deferred, ok, renderScreen, stubApi, USER } from './test-support.tsx';

const RESET = 'POST /password/reset/send';

afterEach(() => vi.unstubAllGlobals());

describe('password reset page', () => {
  it('fills the field from the address, trimmed, and names the trimmed address after sending', async () => {
    const api = stubApi({ [RESET]: () => ok() });
    renderScreen(<ForgotPasswordPage />, { path: '/forgot-password?email=%20ana%40velto.test%20' });
    expect(document.title).toBe('Reset password · Velto Music');
    const field = screen.getByLabelText('Email');
    expect(field).toHaveValue('ana@velto.test');
    expect(field).not.toHaveFocus();
    await userEvent.setup().click(screen.getByRole('button', { name: 'Send reset link' }));
    expect(
      await screen.findByText(
        "If an account exists for ana@velto.test, you'll get a reset link shortly. Open it in your browser to set a new password.",
      ),
    ).toBeInTheDocument();
    expect(api.calls(RESET).map((r) => r.body)).toEqual([{ email: 'ana@velto.test' }]);
    expect(screen.getByRole('link', { name: 'Back to log in' })).toHaveAttribute('href', '/login');
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
  });

  it('focuses the empty field, refuses an invalid address and submits with Enter', async () => {
    const api = stubApi({ [RESET]: () => ok() });
    renderScreen(<ForgotPasswordPage />, { path: '/forgot-password' });
    const user = userEvent.setup();
    const field = screen.getByLabelText('Email');
    expect(field).toHaveFocus();
    const send = screen.getByRole('button', { name: 'Send reset link' });
    expect(send).toBeDisabled();
    expect(screen.queryByText('Enter a valid email address.')).toBeNull();
    await user.type(field, 'ana@velto');
    expect(screen.getByText('Enter a valid email address.')).toBeInTheDocument();
    await user.keyboard('{Enter}');
    expect(api.sent).toHaveLength(0);
    await user.type(field, '.test{Enter}');
    await screen.findByRole('heading', { name: 'Check your email' });
    expect(api.calls(RESET)).toHaveLength(1);
  });

  it.each([
    [() => fail(429, 'RATE_LIMITED', 'Slow down a little'), 'Slow down a little'],
    [
      () => {
        throw new TypeError('Failed to fetch');
      },
      'Couldnt send reset link — try again',
    ],
  ])('shows why sending failed and keeps the address', async (answer, text) => {
    stubApi({ [RESET]: answer });
    renderScreen(<ForgotPasswordPage />, { path: '/forgot-password?email=ana%40velto.test' });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Send reset link' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    expect(screen.getByRole('button', { name: 'Send reset link' })).toBeEnabled();
  });

  it('sends once while a request runs', async () => {
    const answer = deferred<ReturnType<typeof ok>>();
    const api = stubApi({ [RESET]: () => answer.promise });
    renderScreen(<ForgotPasswordPage />, { path: '/forgot-password?email=ana%40velto.test' });
    const user = userEvent.setup();
    await user.dblClick(screen.getByRole('button', { name: 'Send reset link' }));
    expect(screen.getByRole('button', { name: 'Sending…' })).toBeDisabled();
    expect(api.calls(RESET)).toHaveLength(1);
    answer.resolve(ok());
    await screen.findByRole('heading', { name: 'Check your email' });
  });

  it('leaves for "/login" with Back and Cancel', async () => {
    renderScreen(<ForgotPasswordPage />, { path: '/forgot-password' });
    expect(screen.getByRole('link', { name: 'Cancel' })).toHaveAttribute('href', '/login');
    await userEvent.setup().click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByTestId('where')).toHaveTextContent('/login');
  });

  it('sends a signed-in person home, unless they came from their settings', async () => {
    const signedIn = { status: 'signedIn', user: USER, emailVerified: true } as const;
    const first = renderScreen(<ForgotPasswordPage />, { path: '/forgot-password', session: signedIn });
    expect(screen.getByTestId('where')).toHaveTextContent('/home');
    first.unmount();

    renderScreen(<ForgotPasswordPage />, {
      path: '/forgot-password',
      at: { pathname: '/forgot-password', search: '?email=ana%40velto.test', state: resetPageState() },
      session: signedIn,
    });
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    expect(screen.getByRole('link', { name: 'Cancel' })).toHaveAttribute('href', '/settings');
    await waitFor(() => expect(screen.getByTestId('where')).toHaveTextContent('/forgot-password'));
  });
});

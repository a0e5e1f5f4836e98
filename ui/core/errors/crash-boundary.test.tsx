import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../session/session.tsx';
import { DEMO_USER, fakeSession } from '../shell/test-session.ts';
import { CrashBoundary } from './crash-boundary.tsx';

const { request } = vi.hoisted(() => ({ request: vi.fn() }));
vi.mock('../api/index.ts', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../api/index.ts')>()),
  request,
}));

function Boom(): never {
  throw new Error('tracks is undefined');
}

function renderCrash(session = fakeSession()) {
  render(
    <SessionProvider controller={session.controller}>
      <MemoryRouter initialEntries={['/library']}>
        <CrashBoundary>
          <Boom />
        </CrashBoundary>
      </MemoryRouter>
    </SessionProvider>,
  );
}

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  request.mockReset();
});
afterEach(() => {
  consoleError.mockRestore();
  vi.useRealTimers();
});

const reportBox = () => screen.getByRole('textbox', { name: 'Report' }) as HTMLTextAreaElement;

describe('crash boundary and error page', () => {
  it('logs the crash and, signed out, points home to "/"', () => {
    renderCrash();
    expect(consoleError).toHaveBeenCalledWith('App crashed:', expect.any(Error), expect.any(String));
    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeInTheDocument();
    expect(screen.getByText('Head home to log in or sign up.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Velto Music' })).toHaveAttribute('href', '/');
    expect(document.title).toBe('Something went wrong · Velto Music');
  });

  it('signed in, points home to "/home" and says the session is active', () => {
    renderCrash(fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true }));
    expect(screen.getByText('Your session is still active.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Velto Music' })).toHaveAttribute('href', '/home');
  });

  it('signed out, the report sheet asks to log in and cannot submit', () => {
    renderCrash();
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(screen.getByText(/You need to be logged in to submit\./)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Log in' })).toHaveAttribute('href', '/login');
    expect(screen.getByRole('button', { name: 'Submit' })).toBeDisabled();
  });
});

describe('report sheet', () => {
  const signedIn = () => fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true });

  it('starts from the template, and reopening drops edits', () => {
    renderCrash(signedIn());
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    const template = ['Something crashed while I was using the app.', '', `Page: ${window.location.href}`, 'Error: tracks is undefined'].join('\n');
    expect(reportBox().value).toBe(template);
    expect(reportBox()).toHaveFocus();
    expect(reportBox()).toHaveAttribute('maxLength', '2000');
    fireEvent.change(reportBox(), { target: { value: 'edited' } });
    fireEvent.keyDown(reportBox(), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(reportBox().value).toBe(template);
  });

  it('sends the crash report and closes itself 1.2 s after it was accepted', async () => {
    vi.useFakeTimers();
    let accept: () => void = () => {};
    request.mockImplementation(() => new Promise<void>((resolve) => (accept = resolve)));
    renderCrash(signedIn());
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    fireEvent.change(reportBox(), { target: { value: '  I pressed play twice  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Submit' }));

    expect(screen.getByRole('button', { name: 'Sending…' })).toBeDisabled();
    fireEvent.keyDown(reportBox(), { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    const [target, options] = request.mock.calls[0]!;
    expect(target).toMatchObject({ method: 'POST', path: '/reports/create' });
    expect(options).toEqual({
      method: 'POST',
      body: {
        targetType: 'other',
        targetId: 'u_demo',
        reason: 'I pressed play twice',
        reportedUserId: 'u_demo',
        content: { kind: 'issue', source: 'error_boundary', errorMessage: 'tracks is undefined', pageUrl: window.location.href },
      },
    });

    await act(async () => accept());
    expect(screen.getByText('Thanks — we got it.')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1199));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    [new Error('Slow down — too many reports'), 'Slow down — too many reports'],
    [new Error(''), "Couldn't send feedback"],
  ])('keeps the text and shows the failure %#', async (failure, shown) => {
    request.mockRejectedValue(failure);
    renderCrash(signedIn());
    fireEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    fireEvent.change(reportBox(), { target: { value: 'it broke' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Submit' })));
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(reportBox().value).toBe('it broke');
    expect(screen.getByRole('button', { name: 'Submit' })).toBeEnabled();
  });
});

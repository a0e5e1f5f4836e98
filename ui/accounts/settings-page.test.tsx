import { act, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import packageJson from '../../package.json';
import { SHELL_LAYOUT_KEY } from '../core/stores/shell-layout.ts';
import { UI_PREFS_DEFAULTS, UI_PREFS_KEY, useUiPrefs } from '../core/stores/ui-prefs.ts';
import { ForgotPasswordPage } from './forgot-password-page.tsx';
import { DELETE_FIRST_QUESTION, DELETE_SECOND_QUESTION, SettingsPage } from './settings-page.tsx';
import { advance, clockedUser, fail, fakeSession, deferred, ok, renderScreen, stubApi, useFakeClock, USER } from './test-support.tsx';

const DELETE = 'POST /me/delete';
const REPORT = 'POST /reports/create';

beforeEach(() => {
  useFakeClock();
  useUiPrefs.setState({ ...UI_PREFS_DEFAULTS });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function renderSettings(handlers: Parameters<typeof stubApi>[0] = {}) {
  const api = stubApi(handlers);
  const session = fakeSession({ status: 'signedIn', user: USER, emailVerified: true });
  const view = renderScreen(<SettingsPage />, {
    path: '/settings',
    controller: session.controller,
    extra: { '/forgot-password': <ForgotPasswordPage /> },
  });
  return { ...view, api, controller: session.controller };
}

function storedPrefs(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(UI_PREFS_KEY) ?? '{}').state ?? {};
}

describe('settings screen', () => {
  it('shows the account and its five sections', () => {
    renderSettings();
    expect(document.title).toBe('Settings · Velto Music');
    expect(screen.getByRole('heading', { level: 1, name: 'Settings' })).toBeInTheDocument();
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      'Account',
      'Support',
      'UI',
      'Playback',
      'Legal',
    ]);
    expect(screen.getByText('ana@velto.test')).toBeInTheDocument();
    expect(screen.getByText('Verified')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Terms of Service/ })).toHaveAttribute('href', 'https://veltomusic.com/terms');
    expect(screen.getByRole('link', { name: /Privacy Policy/ })).toHaveAttribute('target', '_blank');
  });

  it('shows the product version from package.json in the About line', () => {
    renderSettings();
    expect(screen.getByText(`Velto Music ${packageJson.version}`)).toBeInTheDocument();
    expect(packageJson.version).toMatch(/^\d+\.\d+\.\d+(-[0-9A-Za-z.]+)?$/);
  });

  it('lists the player\'s keyboard shortcuts under Playback', () => {
    renderSettings();
    const list = screen.getByLabelText('Keyboard shortcuts');
    expect(list.textContent).toMatch(/Space/);
    expect(screen.getByRole('heading', { level: 3, name: 'Keyboard shortcuts' })).toBeInTheDocument();
  });

  it.each([
    ['Show clock', 'showClock', true],
    ['Lock layout', 'layoutLocked', false],
    ['Shuffle Music', 'shuffle', false],
    ['Preload Tracks', 'preloadTracks', true],
  ] as const)('the "%s" switch flips %s at once and stores it', async (name, field, initial) => {
    renderSettings();
    const toggle = screen.getByRole('button', { name });
    expect(toggle).toHaveAttribute('aria-pressed', String(initial));
    await clockedUser().click(toggle);
    expect(toggle).toHaveAttribute('aria-pressed', String(!initial));
    expect(useUiPrefs.getState()[field]).toBe(!initial);
    expect(storedPrefs()[field]).toBe(!initial);
  });

  it('in the desktop app, turns message notifications off and on (on by default)', async () => {
    vi.stubGlobal('__VELTO_HOSTED__', true);
    vi.stubGlobal('__VELTO_HOST__', { invoke: vi.fn(), origins: { api: 'http://127.0.0.1:1' } });
    renderSettings();
    expect(screen.getByRole('heading', { level: 2, name: 'Notifications' })).toBeInTheDocument();
    const toggle = screen.getByRole('button', { name: 'Message notifications' });
    expect(toggle).toHaveAttribute('aria-pressed', 'true');
    await clockedUser().click(toggle);
    expect(useUiPrefs.getState().messageNotifications).toBe(false);
    expect(storedPrefs().messageNotifications).toBe(false);
  });

  it('offers no notification setting in a browser, which has no system notifications', () => {
    renderSettings();
    expect(screen.queryByRole('button', { name: 'Message notifications' })).toBeNull();
  });

  it('sets the time format and the repeat mode through their segments', async () => {
    renderSettings();
    const user = clockedUser();
    const format = screen.getByRole('group', { name: 'Time format' });
    await user.click(within(format).getByRole('button', { name: '24-hour' }));
    expect(useUiPrefs.getState().hourCycle).toBe('24');
    expect(within(format).getByRole('button', { name: '24-hour' })).toHaveAttribute('aria-pressed', 'true');
    expect(within(format).getByRole('button', { name: '12-hour' })).toHaveAttribute('aria-pressed', 'false');
    const repeat = screen.getByRole('group', { name: 'Repeat Music' });
    await user.click(within(repeat).getByRole('button', { name: 'One' }));
    expect(storedPrefs()).toMatchObject({ hourCycle: '24', repeat: 'one' });
  });

  it('shows the default volume as a whole percentage', () => {
    renderSettings();
    const slider = screen.getByRole('slider', { name: 'Default Volume' });
    expect(screen.getByText('85%')).toBeInTheDocument();
    act(() => {
      slider.focus();
    });
    // A range input's value is set the way the browser does when it is dragged.
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    act(() => {
      setValue.call(slider, '0.33');
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(useUiPrefs.getState().defaultVolume).toBe(0.33);
    expect(screen.getByText('33%')).toBeInTheDocument();
  });

  it('resets the layout also when it is locked, and keeps the lock', async () => {
    useUiPrefs.setState({ layoutLocked: true });
    localStorage.setItem(SHELL_LAYOUT_KEY, JSON.stringify({ navWidth: 100, playerWidth: 400 }));
    renderSettings();
    const epoch = useUiPrefs.getState().layoutEpoch;
    await clockedUser().click(screen.getByRole('button', { name: /Reset layout/ }));
    expect(localStorage.getItem(SHELL_LAYOUT_KEY)).toBeNull();
    expect(useUiPrefs.getState().layoutEpoch).toBe(epoch + 1);
    expect(useUiPrefs.getState().layoutLocked).toBe(true);
  });

  it('logs out, reading "Logging out…" while it runs', async () => {
    const { controller } = renderSettings();
    const done = deferred<void>();
    controller.logout.mockReturnValueOnce(done.promise);
    await clockedUser().click(screen.getByRole('button', { name: /Log out/ }));
    expect(screen.getByRole('button', { name: /Logging out…/ })).toBeDisabled();
    await act(async () => done.resolve());
    expect(controller.logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the first question', [false]],
    ['the second question', [true, false]],
  ])('leaves the account alone when %s is declined', async (_, answers) => {
    const confirm = vi.spyOn(window, 'confirm');
    answers.forEach((answer) => confirm.mockReturnValueOnce(answer));
    const { api, controller } = renderSettings({ [DELETE]: () => ok() });
    await clockedUser().click(screen.getByRole('button', { name: /Delete account/ }));
    expect(confirm).toHaveBeenCalledTimes(answers.length);
    expect(api.sent).toHaveLength(0);
    expect(controller.logout).not.toHaveBeenCalled();
  });

  it('deletes the account after two confirmations, then logs out', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { api, controller } = renderSettings({ [DELETE]: () => ok() });
    await clockedUser().click(screen.getByRole('button', { name: /Delete account/ }));
    await advance(0);
    expect(confirm.mock.calls.map((call) => call[0])).toEqual([DELETE_FIRST_QUESTION, DELETE_SECOND_QUESTION]);
    expect(api.calls(DELETE)).toHaveLength(1);
    expect(api.calls(DELETE)[0]!.body).toBeUndefined();
    expect(controller.logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    [() => fail(500, 'INTERNAL', 'Deletion is paused'), 'Deletion is paused'],
    [
      () => {
        throw new Error('');
      },
      "Couldn't delete account",
    ],
  ])('alerts when the deletion fails and stays usable', async (answer, text) => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { controller } = renderSettings({ [DELETE]: answer });
    await clockedUser().click(screen.getByRole('button', { name: /Delete account/ }));
    await advance(0);
    expect(alert).toHaveBeenCalledWith(text);
    expect(controller.logout).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: /Delete account/ })).toBeEnabled();
  });

  it('opens the reset page for the account email from "Change Password"', async () => {
    renderSettings();
    await clockedUser().click(screen.getByRole('button', { name: /Change Password/ }));
    expect(screen.getByTestId('where')).toHaveTextContent('/forgot-password?email=ana%40velto.test');
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    expect(screen.getByRole('button', { name: 'Send reset link' })).toBeEnabled();
  });

  it('sends feedback with the trimmed text, thanks, and closes after 1.2 s', async () => {
    const { api } = renderSettings({ [REPORT]: () => ok() });
    const user = clockedUser();
    await user.click(screen.getByRole('button', { name: /Send feedback/ }));
    const dialog = screen.getByRole('dialog', { name: 'Send feedback' });
    const text = within(dialog).getByPlaceholderText('What should we know?');
    expect(text).toHaveFocus();
    const submit = within(dialog).getByRole('button', { name: 'Submit' });
    await user.type(text, '   ');
    expect(submit).toBeDisabled();
    await user.type(text, 'Love the dark mode  ');
    await user.click(submit);
    await advance(0);
    expect(api.calls(REPORT).map((r) => r.body)).toEqual([
      {
        targetType: 'other',
        targetId: USER.id,
        reason: 'Love the dark mode',
        reportedUserId: USER.id,
        content: { kind: 'feedback', source: 'settings' },
      },
    ]);
    expect(within(dialog).getByText('Thanks — we got it.')).toBeInTheDocument();
    await advance(1199);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await advance(1);
    expect(screen.queryByRole('dialog')).toBeNull();

    // Opening again starts empty.
    await user.click(screen.getByRole('button', { name: /Report an issue/ }));
    expect(screen.getByPlaceholderText('What went wrong?')).toHaveValue('');
  });

  it('keeps the report open with its text when sending fails, and cannot be closed while sending', async () => {
    const answer = deferred<ReturnType<typeof fail>>();
    renderSettings({ [REPORT]: () => answer.promise });
    const user = clockedUser();
    await user.click(screen.getByRole('button', { name: /Report an issue/ }));
    await user.type(screen.getByPlaceholderText('What went wrong?'), 'Player froze');
    await user.click(screen.getByRole('button', { name: 'Submit' }));
    expect(screen.getByRole('button', { name: 'Sending…' })).toBeDisabled();
    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: 'Report an issue' })).toBeInTheDocument();
    await act(async () => answer.reject(new Error('')));
    expect(screen.getByRole('alert')).toHaveTextContent("Couldn't submit");
    expect(screen.getByPlaceholderText('What went wrong?')).toHaveValue('Player froze');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

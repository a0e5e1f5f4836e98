import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import { SignupPage } from './signup-page.tsx';
import {
  advance,
  clockedUser,
  fakeSession,
  fail,
  deferred,
  ok,
  renderScreen,
  stubApi,
  useFakeClock,
  USER,
  type SentRequest,
} from './test-support.tsx';

const AVAILABLE = 'GET /signup/username/available';

beforeEach(() => {
  useFakeClock();
  URL.createObjectURL = vi.fn((blob: Blob) => `blob:${(blob as File).name}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const setup = clockedUser;

const continueButton = () => screen.getByRole('button', { name: 'Continue' });
const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

function renderWizard(session = fakeSession()) {
  const api = stubApi({ [AVAILABLE]: () => ok({ available: true }) });
  const view = renderScreen(<SignupPage />, { path: '/signup', controller: session.controller });
  return { ...view, api, controller: session.controller };
}

type User = ReturnType<typeof setup>;

async function passEmailStep(user: User) {
  await user.type(screen.getByLabelText('Email'), '  ana@velto.test ');
  await user.type(screen.getByLabelText('Password'), 'Secret123');
  await user.click(continueButton());
}

async function passUsernameStep(user: User, name = 'Ana.V') {
  await user.type(screen.getByLabelText('Username'), name);
  await advance(350);
  expect(screen.getByText('Available')).toBeInTheDocument();
  await user.click(continueButton());
}

/** Walks from the first step to the terms step, choosing "Artist" and optionally a photo. */
async function walkToTerms(user: User, photo?: File) {
  await passEmailStep(user);
  await user.click(continueButton());
  await passUsernameStep(user);
  await user.click(screen.getByRole('radio', { name: /Artist/ }));
  await user.click(continueButton());
  if (photo) {
    await user.upload(screen.getByLabelText('Profile photo'), photo);
    await user.click(continueButton());
  } else {
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));
  }
  expect(heading()).toBe('Almost done');
}

describe('sign-up wizard', () => {
  it('lets the person past each question only with a valid answer', async () => {
    renderWizard();
    const user = setup();
    expect(document.title).toBe('Sign up · Velto Music');
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '1');

    // Email and password: messages only for non-empty invalid fields, password's first.
    expect(continueButton()).toBeDisabled();
    expect(screen.queryByText('Enter a valid email address.')).toBeNull();
    await user.type(screen.getByLabelText('Email'), 'ana@velto');
    await user.type(screen.getByLabelText('Password'), 'abcdefgh1');
    const passwordMessage = screen.getByText('Use at least 8 characters with one uppercase letter and one number.');
    const emailMessage = screen.getByText('Enter a valid email address.');
    expect(passwordMessage.compareDocumentPosition(emailMessage) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(continueButton()).toBeDisabled();
    await user.type(screen.getByLabelText('Email'), '.test');
    await user.clear(screen.getByLabelText('Password'));
    await user.type(screen.getByLabelText('Password'), 'Abcdefgh1');
    expect(screen.queryByText('Enter a valid email address.')).toBeNull();
    expect(continueButton()).toBeEnabled();
    await user.click(continueButton());

    // Date of birth: starts 18 years back; under 13 is refused.
    expect(heading()).toBe('When were you born?');
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '2');
    const date = screen.getByLabelText('Date of birth') as HTMLInputElement;
    expect(continueButton()).toBeEnabled();
    const tooYoung = new Date();
    tooYoung.setFullYear(tooYoung.getFullYear() - 12);
    fireEvent.change(date, { target: { value: tooYoung.toISOString().slice(0, 10) } });
    expect(screen.getByText('You must be at least 13 to use Velto Music.')).toBeInTheDocument();
    expect(continueButton()).toBeDisabled();
    fireEvent.change(date, { target: { value: '2000-02-29' } });
    await user.click(continueButton());

    // Username: continues only once the service says it is available.
    expect(heading()).toBe('Choose your username');
    expect(continueButton()).toBeDisabled();
    expect(screen.getByText('@username')).toBeInTheDocument();
    await passUsernameStep(user, 'ana_v');

    // Role: always ready, "User" chosen at first.
    expect(heading()).toBe('How will you use Velto?');
    expect(screen.getByRole('radio', { name: /User/ })).toBeChecked();
    await user.click(continueButton());

    // Photo: no Continue until a photo is chosen.
    expect(heading()).toBe('Add a profile photo');
    expect(screen.queryByRole('button', { name: 'Continue' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));

    // Terms: "Create account" waits for the tick.
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '6');
    expect(screen.getByRole('button', { name: 'Create account' })).toBeDisabled();
    await user.click(screen.getByRole('checkbox', { name: 'I agree to the Terms and Privacy Policy' }));
    expect(screen.getByRole('button', { name: 'Create account' })).toBeEnabled();
    expect(screen.getByRole('link', { name: 'Terms of Service' })).toHaveAttribute('href', 'https://veltomusic.com/terms');
    expect(screen.getByRole('link', { name: 'Privacy Policy' })).toHaveAttribute('rel', expect.stringContaining('noreferrer'));
  });

  it('moves the focus to the first field of each step and to the first invalid field on Enter', async () => {
    renderWizard();
    const user = setup();
    expect(screen.getByLabelText('Email')).toHaveFocus();
    await user.type(screen.getByLabelText('Email'), 'ana@velto.test');
    await user.click(screen.getByLabelText('Password'));
    await user.keyboard('short{Enter}');
    expect(heading()).toBe("Let's get you in");
    expect(screen.getByLabelText('Password')).toHaveFocus();
    await user.keyboard('{Control>}a{/Control}Secret123{Enter}');
    expect(screen.getByLabelText('Date of birth')).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(screen.getByLabelText('Username')).toHaveFocus();
    await user.keyboard('ana');
    await advance(350);
    await user.keyboard('{Enter}');
    expect(screen.getByRole('radio', { name: /User/ })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(screen.getByRole('button', { name: /Choose photo/ })).toHaveFocus();
  });

  it('filters the username as typed and asks the service once, 350 ms after the last change', async () => {
    const { api } = renderWizard();
    const user = setup();
    await passEmailStep(user);
    await user.click(continueButton());
    const field = screen.getByLabelText('Username');

    await user.type(field, 'ab');
    expect(screen.getByText('Username must be at least 3 characters')).toBeInTheDocument();
    await advance(1000);
    expect(api.calls(AVAILABLE)).toHaveLength(0);

    await user.clear(field);
    await user.type(field, 'AbC d!');
    expect(field).toHaveValue('abcd');
    expect(screen.getByText('@abcd')).toBeInTheDocument();
    expect(screen.getByText('Checking…')).toBeInTheDocument();
    await advance(349);
    expect(api.calls(AVAILABLE)).toHaveLength(0);
    await advance(1);
    expect(api.calls(AVAILABLE).map((r) => r.query.get('username'))).toEqual(['abcd']);
    expect(screen.getByText('Available')).toBeInTheDocument();
  });

  it('keeps only the answer to the newest username check', async () => {
    const answers: Array<ReturnType<typeof deferred<ReturnType<typeof ok>>>> = [];
    const api = stubApi({
      [AVAILABLE]: () => {
        const answer = deferred<ReturnType<typeof ok>>();
        answers.push(answer);
        return answer.promise;
      },
    });
    renderScreen(<SignupPage />, { path: '/signup' });
    const user = setup();
    await passEmailStep(user);
    await user.click(continueButton());
    await user.type(screen.getByLabelText('Username'), 'abc');
    await advance(350);
    await user.type(screen.getByLabelText('Username'), 'd');
    await advance(350);
    expect(api.calls(AVAILABLE).map((r: SentRequest) => r.query.get('username'))).toEqual(['abc', 'abcd']);

    await act(async () => answers[1]!.resolve(ok({ available: true })));
    await act(async () => answers[0]!.resolve(ok({ available: false, reason: 'taken' })));
    expect(screen.getByText('Available')).toBeInTheDocument();
    expect(continueButton()).toBeEnabled();

    // A local rule breaking while an answer is on its way also outdates that answer.
    await user.type(screen.getByLabelText('Username'), 'e');
    await advance(350);
    await user.clear(screen.getByLabelText('Username'));
    await user.type(screen.getByLabelText('Username'), 'ab');
    await act(async () => answers[2]!.resolve(ok({ available: true })));
    expect(screen.getByText('Username must be at least 3 characters')).toBeInTheDocument();
  });

  it.each([
    ['taken', () => ok({ available: false, reason: 'taken' }), 'Taken'],
    ['invalid with a message', () => ok({ available: false, reason: 'invalid', message: 'That name is reserved' }), 'That name is reserved'],
    ['invalid without a message', () => ok({ available: false, reason: 'invalid' }), 'Invalid username'],
    ['a failed call', () => fail(500, 'INTERNAL', 'boom'), "Couldn't check username"],
    [
      'a network failure',
      () => {
        throw new TypeError('Failed to fetch');
      },
      "Couldn't check username",
    ],
  ])('shows the verdict for %s and keeps Continue disabled', async (_, answer, text) => {
    stubApi({ [AVAILABLE]: answer });
    renderScreen(<SignupPage />, { path: '/signup' });
    const user = setup();
    await passEmailStep(user);
    await user.click(continueButton());
    await user.type(screen.getByLabelText('Username'), 'ana');
    await advance(350);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(continueButton()).toBeDisabled();
  });

  it('plays the three status lines 900 ms apart before creating the account, then goes home', async () => {
    const { controller } = renderWizard();
    const created = deferred<void>();
    controller.signup.mockReturnValueOnce(created.promise);
    const user = setup();
    await walkToTerms(user);
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));

    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
    expect(screen.queryByRole('link', { name: 'Cancel' })).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('Setting up your profile');
    await advance(899);
    expect(screen.getByRole('status')).toHaveTextContent('Setting up your profile');
    await advance(1);
    expect(screen.getByRole('status')).toHaveTextContent('Tuning your feed');
    expect(controller.signup).not.toHaveBeenCalled();
    await advance(900);
    expect(screen.getByRole('status')).toHaveTextContent('Welcome to Velto');
    expect(controller.signup).toHaveBeenCalledTimes(1);
    expect(controller.signup).toHaveBeenCalledWith(
      { email: 'ana@velto.test', password: 'Secret123', username: 'ana.v', profileType: 'artist', choseAvatar: false },
      null,
    );
    expect(screen.getByTestId('where')).toHaveTextContent('/signup');
    await act(async () => created.resolve());
    expect(screen.getByTestId('where')).toHaveTextContent('/home');
  });

  it.each([
    ['the service refuses', new ApiError('That username was just taken', 409, 'USERNAME_TAKEN'), 'That username was just taken'],
    ['the service cannot be reached', new TypeError('Failed to fetch'), 'Couldnt create your account — try again'],
  ])('when %s it shows why and "Try again" returns to the ticked terms', async (_, failure, text) => {
    const session = fakeSession();
    session.controller.signup.mockRejectedValueOnce(failure);
    renderWizard(session);
    const user = setup();
    await walkToTerms(user);
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await advance(1800);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('alert')).toHaveFocus();
    expect(screen.getByTestId('where')).toHaveTextContent('/signup');

    await user.click(screen.getByRole('button', { name: 'Try again' }));
    expect(heading()).toBe('Almost done');
    expect(screen.getByRole('checkbox')).toBeChecked();
    // Everything typed is still there further back.
    for (let i = 0; i < 5; i += 1) await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    expect(screen.getByLabelText('Password')).toHaveValue('Secret123');
  });

  it('for an email that already has an account says so, stops the ring and offers "Log in" with the email filled in', async () => {
    const session = fakeSession();
    session.controller.signup.mockRejectedValueOnce(new ApiError('An account with this email already exists — log in instead.', 409, 'EMAIL_TAKEN'));
    renderWizard(session);
    const user = setup();
    await walkToTerms(user);
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await advance(1800);
    expect(await screen.findByRole('alert')).toHaveTextContent('An account with this email already exists — log in instead.');
    expect(heading()).toBe('You already have an account');
    expect(screen.queryByText('Welcome to Velto')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    expect(screen.getByRole('link', { name: 'Log in' })).toHaveAttribute('href', '/login?email=ana%40velto.test');

    await user.click(screen.getByRole('button', { name: 'Use another email' }));
    expect(heading()).toBe("Let's get you in");
    expect((screen.getByLabelText('Email') as HTMLInputElement).value.trim()).toBe('ana@velto.test');
  });

  it('sends the chosen photo and releases a replaced preview', async () => {
    const { controller } = renderWizard();
    const user = setup();
    const first = new File(['1'], 'first.png', { type: 'image/png' });
    const second = new File(['2'], 'second.png', { type: 'image/png' });
    await passEmailStep(user);
    await user.click(continueButton());
    await passUsernameStep(user);
    await user.click(continueButton());

    await user.upload(screen.getByLabelText('Profile photo'), first);
    expect(screen.getByAltText('Chosen profile photo')).toHaveAttribute('src', 'blob:first.png');
    await user.upload(screen.getByLabelText('Profile photo'), second);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:first.png');
    expect(screen.getByAltText('Chosen profile photo')).toHaveAttribute('src', 'blob:second.png');
    await user.click(continueButton());
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await advance(1800);
    expect(controller.signup).toHaveBeenLastCalledWith(expect.objectContaining({ choseAvatar: true }), second);
  });

  it('forgets a chosen photo when the person skips after all', async () => {
    const { controller } = renderWizard();
    const user = setup();
    await walkToTerms(user, new File(['1'], 'me.png', { type: 'image/png' }));
    await user.click(screen.getByRole('button', { name: 'Back' }));
    await user.click(screen.getByRole('button', { name: 'Skip for now' }));
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:me.png');
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await advance(1800);
    expect(controller.signup).toHaveBeenLastCalledWith(expect.objectContaining({ choseAvatar: false }), null);
  });

  it('walks back keeping the answers, and leaves for "/" from the first step', async () => {
    renderWizard();
    const user = setup();
    await passEmailStep(user);
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByLabelText('Email')).toHaveValue('ana@velto.test');
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByTestId('where')).toHaveTextContent(/^\/$/);
  });

  it('sends a signed-in person to "/home"', () => {
    renderScreen(<SignupPage />, { path: '/signup', session: { status: 'signedIn', user: USER, emailVerified: true } });
    expect(screen.getByTestId('where')).toHaveTextContent('/home');
  });

  it('stops the creating step when the wizard goes away', async () => {
    const { controller, unmount } = renderWizard();
    const user = setup();
    await walkToTerms(user);
    await user.click(screen.getByRole('checkbox'));
    await user.click(screen.getByRole('button', { name: 'Create account' }));
    await advance(900);
    unmount();
    await advance(2000);
    expect(controller.signup).not.toHaveBeenCalled();
  });
});

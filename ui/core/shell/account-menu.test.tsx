import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { SessionProvider } from '../session/session.tsx';
import { AccountMenu, type AccountMenuProps } from './account-menu.tsx';
import { DEMO_USER, fakeSession } from './test-session.ts';

function renderMenu(props: AccountMenuProps = {}, user: typeof DEMO_USER | null = DEMO_USER) {
  const session = fakeSession({ status: 'signedIn', user, emailVerified: true });
  render(
    <SessionProvider controller={session.controller}>
      <MemoryRouter>
        <p>outside</p>
        <AccountMenu {...props} />
      </MemoryRouter>
    </SessionProvider>,
  );
  return session;
}

const trigger = () => screen.getByRole('button', { name: 'Account menu' });

describe('AccountMenu', () => {
  it.each([
    [{ username: 'nova', displayName: 'DJ Nova' }, DEMO_USER, 'N', 'DJ Nova'],
    [{ username: 'nova' }, DEMO_USER, 'N', 'nova'],
    [{}, DEMO_USER, 'D', 'demo@velto.test'],
    [{}, null, '?', 'Account'],
  ])('with %j draws the letter and heading', (props, user, letter, heading) => {
    renderMenu(props, user);
    expect(trigger()).toHaveTextContent(letter);
    fireEvent.click(trigger());
    expect(screen.getByRole('menu')).toHaveTextContent(heading);
  });

  it.each([
    ['an object', {}],
    ['a number', 42],
    ['null', null],
    ['an array', ['Nova']],
  ])('draws a profile whose names and picture are %s without crashing', (_kind, value) => {
    renderMenu({ displayName: value as never, username: value as never, avatarUrl: value as never });
    fireEvent.click(trigger());
    const expected = typeof value === 'number' ? '42' : 'demo@velto.test';
    expect(screen.getByRole('menu')).toHaveTextContent(expected);
    expect(trigger().querySelector('img')).toBeNull();
  });

  it('prefers the given picture, then the session picture', () => {
    renderMenu({ avatarUrl: 'https://img.test/given.jpg' }, { ...DEMO_USER, avatarUrl: 'https://img.test/session.jpg' } as never);
    expect(trigger().querySelector('img')).toHaveAttribute('src', 'https://img.test/given.jpg');
  });

  it('as a glyph draws no picture or letter, keeps its name and opens the same menu', () => {
    renderMenu({ trigger: 'glyph', avatarUrl: 'https://img.test/given.jpg', username: 'nova' });
    expect(trigger().querySelector('img')).toBeNull();
    expect(trigger()).not.toHaveTextContent('N');
    expect(trigger().querySelector('svg')).not.toBeNull();
    fireEvent.click(trigger());
    expect(screen.getByRole('menuitem', { name: 'Settings' })).toBeInTheDocument();
    expect(screen.getByRole('menuitem', { name: 'Log out' })).toBeInTheDocument();
  });

  it('closes on a press outside, on Escape and when a link is chosen', () => {
    renderMenu();
    fireEvent.click(trigger());
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(trigger());
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(trigger());
    expect(screen.getByRole('menuitem', { name: 'Settings' })).toHaveAttribute('href', '/settings');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Profile' }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('reads "Logging out…" while the log-out runs, then closes', async () => {
    const session = renderMenu();
    let finish: () => void = () => {};
    (session.controller.logout as unknown as { mockImplementation: (f: () => Promise<void>) => void }).mockImplementation(
      () => new Promise<void>((resolve) => (finish = resolve)),
    );
    fireEvent.click(trigger());
    fireEvent.click(screen.getByRole('menuitem', { name: 'Log out' }));
    expect(screen.getByRole('menuitem', { name: 'Logging out…' })).toBeDisabled();
    await act(async () => finish());
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

import { act, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { describe, expect, it } from 'vitest';
import { HOST_EVENT, hostEventOf } from '../core/bridge/desktop.ts';
import { HostLinks } from './host-links.tsx';

function Where() {
  const location = useLocation();
  return <output aria-label="path">{location.pathname}</output>;
}

const hostEvent = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent(HOST_EVENT, { detail })));

describe('HostLinks', () => {
  it('opens the page the host names through the router, keeping the history', () => {
    const { unmount } = render(
      <MemoryRouter initialEntries={['/home']}>
        <HostLinks />
        <Where />
      </MemoryRouter>,
    );
    hostEvent({ type: 'open', path: '/tracks/t_42' });
    expect(screen.getByLabelText('path').textContent).toBe('/tracks/t_42');
    hostEvent({ type: 'open', path: '//evil.example/x' });
    hostEvent({ type: 'play' });
    expect(screen.getByLabelText('path').textContent).toBe('/tracks/t_42');
    unmount();
    hostEvent({ type: 'open', path: '/home' });
  });

  it.each<[string, unknown, ReturnType<typeof hostEventOf>]>([
    ['an in-app path', { type: 'open', path: '/u/nova' }, { type: 'open', path: '/u/nova' }],
    ['a protocol-relative address', { type: 'open', path: '//evil.example' }, null],
    ['an absolute URL', { type: 'open', path: 'https://evil.example/' }, null],
    ['a backslash', { type: 'open', path: '/\\evil.example' }, null],
    ['no path', { type: 'open' }, null],
    ['an unknown type', { type: 'quit' }, null],
    ['no object', 'open', null],
  ])('reads %s', (_what, detail, expected) => {
    expect(hostEventOf(detail)).toEqual(expected);
  });
});

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { BrowserRouter, useLocation, useNavigate } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import { useGoBack } from './use-go-back.ts';

/** Shows where the app is and offers a push, a replace and the back action under test. */
function Probe({ replace }: { replace?: boolean }) {
  const location = useLocation();
  const navigate = useNavigate();
  const back = useGoBack('/home', { replace });
  return (
    <div>
      <output aria-label="path">{location.pathname}</output>
      <button type="button" onClick={() => void navigate('/b')}>
        push
      </button>
      <button type="button" onClick={() => void navigate('/c', { replace: true })}>
        replace
      </button>
      <button type="button" onClick={back}>
        back
      </button>
    </div>
  );
}

function path(): string {
  return screen.getByLabelText('path').textContent ?? '';
}

beforeEach(() => {
  // Each test begins a fresh visit on /a: the first entry, carrying no router state yet.
  window.history.replaceState(null, '', '/a');
});

describe('useGoBack', () => {
  it.each([
    ['the first entry', [], '/home'],
    ['the first entry after a replace', ['replace'], '/home'],
    ['an entry after a push', ['push'], '/a'],
    ['an entry replaced after a push', ['push', 'replace'], '/a'],
  ])('on %s goes to the right place', async (_name, steps, expected) => {
    render(
      <BrowserRouter>
        <Probe />
      </BrowserRouter>,
    );
    for (const step of steps) fireEvent.click(screen.getByRole('button', { name: step }));
    const lengthBefore = window.history.length;
    act(() => fireEvent.click(screen.getByRole('button', { name: 'back' })));
    await waitFor(() => expect(path()).toBe(expected));
    if (expected === '/home') expect(window.history.length).toBe(lengthBefore + 1);
  });

  it('replaces the first entry with the fallback when asked to', async () => {
    render(
      <BrowserRouter>
        <Probe replace />
      </BrowserRouter>,
    );
    const lengthBefore = window.history.length;
    fireEvent.click(screen.getByRole('button', { name: 'back' }));
    await waitFor(() => expect(path()).toBe('/home'));
    expect(window.history.length).toBe(lengthBefore);
  });
});

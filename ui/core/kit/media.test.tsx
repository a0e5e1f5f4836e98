import { act, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useMediaQuery } from './media.ts';

/** A matchMedia whose one list per call can be flipped, counting the calls and the listeners. */
function fakeMatchMedia(initial: boolean) {
  const listeners = new Set<() => void>();
  const state = { matches: initial, calls: 0, listeners };
  vi.stubGlobal('matchMedia', (query: string) => {
    state.calls += 1;
    return {
      media: query,
      get matches() {
        return state.matches;
      },
      addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
    } as unknown as MediaQueryList;
  });
  return state;
}

function Probe() {
  const matches = useMediaQuery('(max-width: 900px)');
  const [renders, setRenders] = useState(0);
  return (
    <button type="button" onClick={() => setRenders(renders + 1)}>
      {matches ? 'narrow' : 'wide'} {renders}
    </button>
  );
}

afterEach(() => vi.unstubAllGlobals());

describe('useMediaQuery', () => {
  it('asks matchMedia once, keeps one listener across renders and follows a change', () => {
    const media = fakeMatchMedia(false);
    const { unmount } = render(<Probe />);
    const button = screen.getByRole('button');
    expect(button).toHaveTextContent('wide 0');
    act(() => button.click());
    act(() => button.click());
    expect(button).toHaveTextContent('wide 2');
    expect(media.calls).toBe(1);
    expect(media.listeners.size).toBe(1);

    act(() => {
      media.matches = true;
      for (const listener of media.listeners) listener();
    });
    expect(button).toHaveTextContent('narrow 2');
    unmount();
    expect(media.listeners.size).toBe(0);
  });
});

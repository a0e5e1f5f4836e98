import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SessionProvider } from '../session/session.tsx';
import { SHELL_LAYOUT_KEY } from '../stores/shell-layout.ts';
import { useUiPrefs } from '../stores/ui-prefs.ts';
import { AppShell, shellModeOf } from './app-shell.tsx';
import { LIBRARY_MIN_HEIGHT } from './layout-store.ts';
import { DEMO_USER, fakeSession } from './test-session.ts';

afterEach(() => {
  act(() => useUiPrefs.getState().setLayoutLocked(false));
});

function renderShell(path = '/discover') {
  const session = fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true });
  const result = render(
    <SessionProvider controller={session.controller}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="*" element={<AppShell><p>screen</p></AppShell>} />
        </Routes>
      </MemoryRouter>
    </SessionProvider>,
  );
  const shell = screen.getByRole('main').parentElement!;
  return { ...result, shell };
}

const vars = (shell: HTMLElement) => [shell.style.getPropertyValue('--nav-width'), shell.style.getPropertyValue('--player-width')];
const stored = () => JSON.parse(localStorage.getItem(SHELL_LAYOUT_KEY) ?? 'null');

function drag(label: string, clientX: number, clientY = 0) {
  fireEvent.pointerDown(screen.getByRole('separator', { name: label }), { button: 0 });
  fireEvent.pointerMove(window, { clientX, clientY });
  fireEvent.pointerUp(window);
}

describe('stored layout', () => {
  it.each([
    [{ navWidth: 20, playerWidth: 900 }, ['72px', '540px'], true],
    [{ navWidth: 500, playerWidth: 10 }, ['280px', '260px'], false],
    [{ navWidth: 'wide', playerWidth: null }, ['220px', '320px'], false],
    [{ navWidth: 176, playerWidth: 300 }, ['176px', '300px'], true],
    [{ navWidth: 177 }, ['177px', '320px'], false],
  ])('%j starts the shell at %j (compact %s)', (layout, expected, compact) => {
    localStorage.setItem(SHELL_LAYOUT_KEY, JSON.stringify(layout));
    const { shell } = renderShell();
    expect(vars(shell)).toEqual(expected);
    expect(shell.hasAttribute('data-compact')).toBe(compact);
  });

  it('starts from the defaults when the stored text is not JSON', () => {
    localStorage.setItem(SHELL_LAYOUT_KEY, '{oops');
    expect(vars(renderShell().shell)).toEqual(['220px', '320px']);
  });
});

describe('dragging', () => {
  it('switches to the compact navigation at 176 and back at 177, storing both widths', () => {
    const { shell } = renderShell();
    const main = screen.getByText('screen');
    drag('Resize navigation', 176);
    expect(vars(shell)).toEqual(['176px', '320px']);
    expect(shell).toHaveAttribute('data-compact');
    expect(screen.getByRole('link', { name: 'Velto Music' })).not.toHaveTextContent('Velto Music');
    expect(stored()).toEqual({ navWidth: 176, playerWidth: 320 });

    drag('Resize navigation', 177);
    expect(shell).not.toHaveAttribute('data-compact');
    expect(screen.getByRole('link', { name: 'Velto Music' })).toHaveTextContent('Velto Music.');
    // The screen in the middle was kept the whole time.
    expect(screen.getByText('screen')).toBe(main);
  });

  it('clamps the widths and measures the player from the window right edge', () => {
    const { shell } = renderShell();
    drag('Resize navigation', 5);
    drag('Resize player', window.innerWidth - 1000);
    expect(vars(shell)).toEqual(['72px', '540px']);
    drag('Resize player', window.innerWidth - 300);
    expect(vars(shell)).toEqual(['72px', '300px']);
    expect(stored()).toEqual({ navWidth: 72, playerWidth: 300 });
  });

  it('restores the cursor and selection when the pointer is released', () => {
    renderShell();
    fireEvent.pointerDown(screen.getByRole('separator', { name: 'Resize player' }), { button: 0 });
    expect(document.body.style.cursor).toBe('col-resize');
    expect(document.body.style.userSelect).toBe('none');
    fireEvent.pointerUp(window);
    expect(document.body.style.cursor).toBe('');
    expect(document.body.style.userSelect).toBe('');
  });

  it('ignores the pointer on every handle while the layout is locked', () => {
    act(() => useUiPrefs.getState().setLayoutLocked(true));
    const { shell } = renderShell();
    for (const label of ['Resize navigation', 'Resize player', 'Resize library']) {
      expect(screen.getByRole('separator', { name: label })).toHaveAttribute('aria-disabled', 'true');
      drag(label, 100, 100);
    }
    expect(document.body.style.cursor).toBe('');
    expect(vars(shell)).toEqual(['220px', '320px']);
    expect(stored()).toBeNull();
  });

  it('goes back to the default sizes when the layout is reset', () => {
    const { shell } = renderShell();
    drag('Resize navigation', 100);
    drag('Resize library', 0, 300);
    expect(stored()).toMatchObject({ navWidth: 100 });
    act(() => useUiPrefs.getState().resetLayout());
    expect(vars(shell)).toEqual(['220px', '320px']);
    expect(shell).not.toHaveAttribute('data-compact');
    expect(stored()).toBeNull();
  });
});

describe('storing the layout', () => {
  it('writes local storage once per drag, when the pointer is released', () => {
    renderShell();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    fireEvent.pointerDown(screen.getByRole('separator', { name: 'Resize navigation' }), { button: 0 });
    for (const clientX of [120, 140, 160, 180, 200]) fireEvent.pointerMove(window, { clientX });
    expect(setItem).not.toHaveBeenCalled();
    fireEvent.pointerUp(window);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(stored()).toEqual({ navWidth: 200, playerWidth: 320 });
    setItem.mockRestore();
  });
});

describe('keyboard resizing', () => {
  it.each([
    ['Resize navigation', 'ArrowRight', false, '230px', '320px', { navWidth: 230, playerWidth: 320 }],
    ['Resize navigation', 'ArrowLeft', true, '170px', '320px', { navWidth: 170, playerWidth: 320 }],
    ['Resize player', 'ArrowLeft', false, '220px', '330px', { navWidth: 220, playerWidth: 330 }],
    ['Resize player', 'ArrowRight', true, '220px', '270px', { navWidth: 220, playerWidth: 270 }],
    ['Resize navigation', 'ArrowDown', false, '220px', '320px', null],
  ])('%s answers %s (Shift %s)', (label, key, shiftKey, nav, player, saved) => {
    const { shell } = renderShell();
    const handle = screen.getByRole('separator', { name: label });
    expect(handle).toHaveAttribute('tabindex', '0');
    fireEvent.keyDown(handle, { key, shiftKey });
    expect(vars(shell)).toEqual([nav, player]);
    expect(stored()).toEqual(saved);
    if (saved) expect(handle).toHaveAttribute('aria-valuenow', label === 'Resize navigation' ? String(saved.navWidth) : String(saved.playerWidth));
  });

  it('names the range of each width handle and ignores keys while the layout is locked', () => {
    act(() => useUiPrefs.getState().setLayoutLocked(true));
    const { shell } = renderShell();
    const nav = screen.getByRole('separator', { name: 'Resize navigation' });
    expect(nav).toHaveAttribute('aria-valuemin', '72');
    expect(nav).toHaveAttribute('aria-valuemax', '280');
    expect(nav).toHaveAttribute('aria-valuenow', '220');
    fireEvent.keyDown(nav, { key: 'ArrowRight' });
    expect(vars(shell)).toEqual(['220px', '320px']);
    expect(stored()).toBeNull();
  });
});

describe('shell modes', () => {
  it.each([
    ['/home', false, 'feed'],
    ['/inbox', false, 'inbox'],
    ['/inbox/new', false, 'inbox'],
    ['/inbox/c_1', false, 'inbox'],
    ['/inboxes', false, null],
    ['/p/1', false, 'post'],
    ['/p/1', true, null],
    ['/discover', false, null],
    ['/tracks/t1/lyrics', false, 'lyrics'],
    ['/tracks/a%2Fb/lyrics', false, 'lyrics'],
    ['/tracks/apple/lyrics', false, null],
    ['/tracks/t1/lyrics/more', false, null],
    ['/tracks/t1', false, null],
  ])('%s (background %s) is %s', (path, background, mode) => {
    expect(shellModeOf(path, background)).toBe(mode);
  });

  it('marks the shell root for the screen it holds', () => {
    const { shell } = renderShell('/home');
    expect(shell).toHaveAttribute('data-mode', 'feed');
    expect(shell).not.toHaveAttribute('data-playing');
  });
});

describe('side navigation', () => {
  it('marks the link of the current section active, Messages also below "/inbox"', () => {
    renderShell('/inbox/c_1');
    expect(screen.getByRole('link', { name: 'Messages' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('link', { name: 'Home' })).not.toHaveAttribute('aria-current');
  });

  it('shows labels in tooltips only in the compact navigation', () => {
    localStorage.setItem(SHELL_LAYOUT_KEY, JSON.stringify({ navWidth: 90 }));
    renderShell();
    const discover = screen.getByRole('link', { name: 'Discover' });
    fireEvent.pointerEnter(discover);
    expect(screen.getByRole('tooltip')).toHaveTextContent('Discover');
  });
});

describe('library divider range', () => {
  it('is measured after layout and follows a resize of the navigation', () => {
    const sizes = { nav: 800, inner: 300 };
    const observers: Array<() => void> = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly callback: () => void) {
          observers.push(() => this.callback());
        }
        observe() {}
        disconnect() {}
      },
    );
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return { height: this.tagName === 'NAV' ? sizes.nav : 0, top: 0 } as DOMRect;
    });
    const offset = vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(() => sizes.inner);
    try {
      renderShell();
      const handle = screen.getByRole('separator', { name: 'Resize library' });
      expect([handle.getAttribute('aria-valuemin'), handle.getAttribute('aria-valuemax')]).toEqual(['300', String(800 - LIBRARY_MIN_HEIGHT)]);
      sizes.nav = 600;
      act(() => observers.forEach((notify) => notify()));
      expect(handle).toHaveAttribute('aria-valuemax', String(600 - LIBRARY_MIN_HEIGHT));
    } finally {
      rect.mockRestore();
      offset.mockRestore();
      vi.unstubAllGlobals();
    }
  });
});

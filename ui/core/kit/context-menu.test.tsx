import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, placeMenu } from './context-menu.tsx';

const viewport = { width: 1280, height: 800 };
const size = { width: 200, height: 150 };

describe('placeMenu keeps the menu 8 px inside the window', () => {
  it.each([
    ['top left corner', 0, 0, { left: 8, top: 8 }],
    ['top right corner', 1280, 0, { left: 1072, top: 8 }],
    ['bottom left corner', 0, 800, { left: 8, top: 642 }],
    ['bottom right corner', 1280, 800, { left: 1072, top: 642 }],
    ['middle, room to spare', 500, 300, { left: 500, top: 300 }],
    ['just fits at the right margin', 1072, 642, { left: 1072, top: 642 }],
  ])('%s', (_name, x, y, expected) => {
    expect(placeMenu(x, y, size, viewport)).toEqual(expected);
  });

  it('prefers the left and top margins when the menu is larger than the window', () => {
    expect(placeMenu(300, 300, { width: 400, height: 900 }, { width: 380, height: 800 })).toEqual({ left: 8, top: 8 });
  });
});

describe('ContextMenu', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function open(onClose = vi.fn(), onSelect = vi.fn()) {
    render(
      <div>
        <div data-testid="list" />
        <ContextMenu
          x={10}
          y={10}
          onClose={onClose}
          label="Track options"
          items={[
            { label: 'Share', icon: 'share-2', onSelect },
            { kind: 'hint', text: 'Only you see this' },
            { label: 'Delete', danger: true, disabled: true, onSelect },
          ]}
        />
      </div>,
    );
    return { onClose, onSelect };
  }

  it('ignores the opening press and closes on a later press outside', () => {
    const { onClose } = open();
    fireEvent.mouseDown(document.body);
    expect(onClose).not.toHaveBeenCalled();
    vi.runAllTimers();
    fireEvent.mouseDown(screen.getByRole('menuitem', { name: 'Share' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('list'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a scroll anywhere', () => fireEvent.scroll(screen.getByTestId('list'))],
  ])('closes on %s', (_name, act) => {
    const { onClose } = open();
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('runs an item and closes; disabled items do nothing', () => {
    const { onClose, onSelect } = open();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete' }));
    expect(onSelect).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Share' }));
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

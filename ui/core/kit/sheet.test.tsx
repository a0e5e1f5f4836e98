import { fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Sheet } from './sheet.tsx';

function Harness({ onClose, field }: { onClose?: () => void; field?: boolean }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Options
      </button>
      {open ? (
        <Sheet
          title="Post options"
          subtitle="Pick one"
          onClose={() => {
            onClose?.();
            setOpen(false);
          }}
          footer={<button type="button">Done</button>}
        >
          <p>Body text</p>
          {field ? <input aria-label="Search" autoFocus /> : null}
          <button type="button">First</button>
        </Sheet>
      ) : null}
    </>
  );
}

describe('Sheet', () => {
  it('is a modal dialog named by its title', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    const dialog = screen.getByRole('dialog', { name: 'Post options' });
    expect(dialog).toHaveAttribute('aria-modal', 'true');
    expect(dialog).toHaveAccessibleDescription('Pick one');
  });

  it('closes on the backdrop but not on clicks inside', () => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    fireEvent.click(screen.getByText('Body text'));
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['a press that began on the backdrop', 'backdrop', 1],
    ['a press that began inside and ended on the backdrop', 'inside', 0],
  ])('backdrop click after %s closes it %i times', (_name, start, closes) => {
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    const backdrop = screen.getByRole('dialog').parentElement!;
    fireEvent.mouseDown(start === 'backdrop' ? backdrop : screen.getByText('Body text'));
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('has optional Back and Close buttons in its header', () => {
    const onBack = vi.fn();
    const onClose = vi.fn();
    render(
      <Sheet title="Share" onClose={onClose} onBack={onBack} closeButton>
        <p>body</p>
      </Sheet>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on Escape and gives focus back to the opener', () => {
    render(<Harness />);
    const opener = screen.getByRole('button', { name: 'Options' });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole('dialog');
    expect(dialog).toHaveFocus();
    fireEvent.keyDown(dialog, { key: 'Tab' });
    const first = screen.getByRole('button', { name: 'First' });
    expect(first).toHaveFocus();
    fireEvent.keyDown(first, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });

  it.each([
    ['mounted once', false],
    ['mounted with its effects run twice, as in development', true],
  ])('leaves focus in a field with autoFocus and still gives it back to the opener, %s', (_name, strict) => {
    render(strict ? <StrictMode><Harness field /></StrictMode> : <Harness field />);
    const opener = screen.getByRole('button', { name: 'Options' });
    opener.focus();
    fireEvent.click(opener);
    const search = screen.getByRole('textbox', { name: 'Search' });
    expect(search).toHaveFocus();
    fireEvent.keyDown(search, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(opener).toHaveFocus();
  });

  it('answers Escape and Tab from the page when the focused control went away, on the top sheet only', () => {
    const under = vi.fn();
    const top = vi.fn();
    function Replacing() {
      const [next, setNext] = useState(false);
      return (
        <Sheet title="Top" onClose={top}>
          {next ? (
            <button key="next" type="button">
              Closed once
            </button>
          ) : (
            <button key="first" type="button" onClick={() => setNext(true)}>
              Invite people
            </button>
          )}
        </Sheet>
      );
    }
    render(
      <>
        <Sheet title="Under" onClose={under}>
          <button type="button">Under button</button>
        </Sheet>
        <Replacing />
      </>,
    );
    const row = screen.getByRole('button', { name: 'Invite people' });
    row.focus();
    fireEvent.click(row);
    expect(document.body).toHaveFocus();
    fireEvent.keyDown(document.body, { key: 'Tab' });
    expect(screen.getByRole('button', { name: 'Closed once' })).toHaveFocus();
    screen.getByRole('button', { name: 'Closed once' }).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(top).toHaveBeenCalledTimes(1);
    expect(under).not.toHaveBeenCalled();
  });

  it('keeps Tab inside the sheet', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    const done = screen.getByRole('button', { name: 'Done' });
    done.focus();
    fireEvent.keyDown(done, { key: 'Tab' });
    expect(screen.getByRole('button', { name: 'First' })).toHaveFocus();
    fireEvent.keyDown(screen.getByRole('button', { name: 'First' }), { key: 'Tab', shiftKey: true });
    expect(done).toHaveFocus();
  });
});

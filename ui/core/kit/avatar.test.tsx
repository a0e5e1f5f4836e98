import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Avatar } from './avatar.tsx';

const picture = (container: HTMLElement) => container.querySelector('img');

describe('avatar', () => {
  it.each([
    ['an http(s) address', 'https://img.test/a.jpg', 'https://img.test/a.jpg'],
    ['a local preview', 'blob:http://app.test/1', 'blob:http://app.test/1'],
    ['a script address', 'javascript:alert(1)', null],
    ['a relative path', '/a.jpg', null],
    ['nothing', null, null],
    ['not text', { url: 'https://img.test/a.jpg' }, null],
  ])('draws %s as %s', (_name, url, src) => {
    const { container, queryByText } = render(<Avatar url={url} fallback="AB" className="round" size={40} />);
    expect(picture(container)?.getAttribute('src') ?? null).toBe(src);
    expect(queryByText('AB') !== null).toBe(src === null);
  });

  it('gives way to the text in its own box when the picture fails, and tries a new address again', () => {
    const { container, getByText, rerender } = render(<Avatar url="https://img.test/broken.jpg" fallback="AB" className="round" />);
    fireEvent.error(picture(container)!);
    expect(picture(container)).toBeNull();
    expect(getByText('AB')).toHaveClass('round');
    expect(getByText('AB')).toHaveAttribute('aria-hidden', 'true');
    rerender(<Avatar url="https://img.test/fixed.jpg" fallback="AB" className="round" />);
    expect(picture(container)).toHaveAttribute('src', 'https://img.test/fixed.jpg');
  });

  it('draws a node fallback (an icon) as it is', () => {
    const { container, getByTestId } = render(<Avatar url="https://img.test/broken.jpg" fallback={<svg data-testid="glyph" />} className="round" />);
    fireEvent.error(picture(container)!);
    expect(getByTestId('glyph').parentElement).toBe(container);
  });
});

import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Tooltip } from './tooltip.tsx';
import { setWindowWidth } from './test-media.ts';

function renderLink() {
  render(
    <a href="/home" aria-label="Home" data-testid="link">
      <Tooltip label="Home" />
    </a>,
  );
  const link = screen.getByTestId('link');
  vi.spyOn(link, 'getBoundingClientRect').mockReturnValue({
    left: 12, right: 60, top: 100, bottom: 148, width: 48, height: 48, x: 12, y: 100, toJSON: () => ({}),
  });
  return link;
}

describe('Tooltip', () => {
  it('shows the label 10 px right of the element, centred on it, while hovered', () => {
    setWindowWidth(1280);
    const link = renderLink();
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerEnter(link);
    const tip = screen.getByRole('tooltip');
    expect(tip).toHaveTextContent('Home');
    expect(tip.style.left).toBe('70px');
    expect(tip.style.top).toBe('124px');
    fireEvent.pointerLeave(link);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('is not shown in windows 900 px wide or less', () => {
    setWindowWidth(900);
    fireEvent.pointerEnter(renderLink());
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});

import { act, render } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import { PageMeta } from './page-meta.tsx';
import { DEFAULT_DESCRIPTION, DEFAULT_SHARE_IMAGE, PUBLIC_WEB_ORIGIN } from './origins.ts';

const value = (selector: string) => {
  const el = document.head.querySelector(selector);
  return el?.getAttribute(el.tagName === 'LINK' ? 'href' : 'content');
};

beforeEach(() => {
  document.head.innerHTML = '<meta property="og:type" content="website"><meta name="description" content="old">';
  document.title = '';
});

describe('PageMeta', () => {
  it('fills the defaults for description, picture and canonical address', () => {
    render(
      <MemoryRouter initialEntries={['/home?tab=new']}>
        <PageMeta title="Home · Velto Music" />
      </MemoryRouter>,
    );
    expect(document.title).toBe('Home · Velto Music');
    for (const key of ['meta[name="description"]', 'meta[property="og:description"]', 'meta[name="twitter:description"]']) {
      expect(value(key)).toBe(DEFAULT_DESCRIPTION);
    }
    expect(value('meta[property="og:image"]')).toBe(DEFAULT_SHARE_IMAGE);
    expect(value('meta[property="og:url"]')).toBe(`${PUBLIC_WEB_ORIGIN}/home?tab=new`);
    expect(value('link[rel="canonical"]')).toBe(`${PUBLIC_WEB_ORIGIN}/home?tab=new`);
    expect(value('meta[property="og:image:alt"]')).toBe('Home · Velto Music');
    expect(value('meta[name="twitter:card"]')).toBe('summary_large_image');
  });

  it('adopts the entry document tags instead of adding twins, and marks every managed tag', () => {
    render(
      <MemoryRouter>
        <PageMeta title="x" description="  Tight grooves  " />
      </MemoryRouter>,
    );
    expect(document.head.querySelectorAll('meta[name="description"]')).toHaveLength(1);
    expect(document.head.querySelectorAll('meta[property="og:type"]')).toHaveLength(1);
    expect(value('meta[name="description"]')).toBe('Tight grooves');
    const all = document.head.querySelectorAll('meta, link');
    expect(all).toHaveLength(14);
    all.forEach((el) => expect(el.getAttribute('data-velto-meta')).toBe('1'));
  });

  it('makes scheme-less and relative pictures absolute', () => {
    const { rerender } = render(
      <MemoryRouter>
        <PageMeta title="a" image="//cdn.test/a.jpg" />
      </MemoryRouter>,
    );
    expect(value('meta[property="og:image"]')).toBe('https://cdn.test/a.jpg');
    rerender(
      <MemoryRouter>
        <PageMeta title="a" image="/covers/b.jpg" />
      </MemoryRouter>,
    );
    expect(value('meta[name="twitter:image"]')).toBe(`${PUBLIC_WEB_ORIGIN}/covers/b.jpg`);
  });

  it('sets og:type back to website when the next screen names none', () => {
    let go: (path: string) => void = () => {};
    function Nav() {
      go = useNavigate();
      return null;
    }
    render(
      <MemoryRouter initialEntries={['/library/playlists/p1']}>
        <Nav />
        <Routes>
          <Route path="/library/playlists/:id" element={<PageMeta title="Mix" type="music.playlist" />} />
          <Route path="/home" element={<PageMeta title="Home · Velto Music" />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(value('meta[property="og:type"]')).toBe('music.playlist');
    act(() => go('/home'));
    expect(value('meta[property="og:type"]')).toBe('website');
    expect(document.title).toBe('Home · Velto Music');
  });
});

import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DiscoverScreen } from './discover-page.tsx';
import { fail, fakeService, ok } from './test-service.ts';

function open() {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={['/discover']}>
        <Routes>
          <Route path="/discover" element={<DiscoverScreen />} />
        </Routes>
      </MemoryRouter>
    </StrictMode>,
  );
}

const sections = {
  artistSpotlight: { name: 'Nova', subtitle: 'Pop · 3 albums on Apple Music', link: 'javascript:alert(1)' },
  forYou: [{ id: 't1', name: 'Night Drive', artists: [{ artist: { display_name: 'Nia' } }] }],
  trendingVeltoTracks: [],
  newVeltoReleases: [{ id: 't 2', name: 'Fresh' }],
  featuredPlaylists: [{ id: 'p1', name: 'Mix', track_count: 1 }],
  popularProfiles: [{ id: 'u1', username: 'kofi', display_name: 'Kofi' }],
};

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('discover page', () => {
  it('asks once under StrictMode and shows the rails in order, each only with items', async () => {
    const svc = fakeService({ 'GET /discover': ok({ sections }) });
    svc.hold();
    open();
    expect(screen.getByText('Loading discover…')).toBeInTheDocument();
    act(() => svc.release());
    expect(await screen.findByRole('region', { name: 'For You' })).toBeInTheDocument();
    // The rails below the first follow it.
    expect(await screen.findByRole('region', { name: 'Popular Creators' })).toBeInTheDocument();
    expect(svc.calls).toEqual([{ method: 'GET', path: '/discover', query: { sectionLimit: '10' }, body: undefined }]);
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(['Nova', 'For You', 'New Releases', 'Featured Playlists', 'Popular Creators']);
    expect(within(screen.getByRole('region', { name: 'New Releases' })).getByRole('link')).toHaveAttribute('href', '/tracks/t%202');
    expect(within(screen.getByRole('region', { name: 'Featured Playlists' })).getByText('1 track')).toBeInTheDocument();
    // An address that is not http(s) leaves the spotlight inert.
    expect(screen.getByText('Artist Spotlight').closest('a')).toBeNull();
    expect(document.title).toBe('Discover · Velto Music');
  });

  it('"Skip to recommendations" takes the focus past the search box to the first tile, and goes in search mode', async () => {
    fakeService({ 'GET /discover': ok({ sections }) });
    open();
    await screen.findByRole('region', { name: 'For You' });
    // The spotlight here has no safe address, so the first thing to focus is the first tile.
    fireEvent.click(screen.getByRole('button', { name: 'Skip to recommendations' }));
    expect(document.activeElement).toBe(within(screen.getByRole('region', { name: 'For You' })).getByRole('link'));
    expect(screen.getByRole('searchbox', { name: 'Search' })).not.toHaveFocus();
    act(() => screen.getByRole('searchbox', { name: 'Search' }).focus());
    expect(screen.queryByRole('button', { name: 'Skip to recommendations' })).toBeNull();
  });

  it('shows the fixed text and Try again, which asks again', async () => {
    let calls = 0;
    const svc = fakeService({ 'GET /discover': () => (++calls === 1 ? fail(500, 'boom')() : ok({ sections })()) });
    open();
    expect(await screen.findByRole('alert')).toHaveTextContent('boom');
    act(() => screen.getByRole('button', { name: 'Try again' }).click());
    expect(await screen.findByRole('region', { name: 'For You' })).toBeInTheDocument();
    expect(svc.calls).toHaveLength(2);
  });

  it('keeps the search text within what the service searches, so a long paste still finds something', async () => {
    const svc = fakeService({ 'GET /discover': ok({ sections }), 'GET /search/suggestions': ok({ suggestions: [] }), 'GET /search': ok({ results: {} }) });
    open();
    const box = screen.getByRole('searchbox', { name: 'Search' });
    expect(box).toHaveAttribute('maxlength', '100');
    act(() => box.focus());
    fireEvent.change(box, { target: { value: 'x'.repeat(150) } });
    expect(box).toHaveValue('x'.repeat(100));
    fireEvent.keyDown(box, { key: 'Enter' });
    await vi.waitFor(() => expect(svc.calls.some((call) => call.path === '/search')).toBe(true));
    expect(svc.calls.filter((call) => call.path === '/search').map((call) => call.query?.q?.length)).toEqual([100]);
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
  });
});

import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { postCache } from '../feed/index.ts';
import { discographyRows, loadListenerMusic, releaseTypeText, showsDiscography } from './profile-sections.ts';
import { ProfileSections } from './profile-sections.tsx';

afterEach(() => {
  vi.unstubAllGlobals();
  postCache.clear();
});

const pathOf = (request: SeenRequest) => new URL(request.url, 'http://x').pathname;
const queryOf = (request: SeenRequest) => Object.fromEntries(new URL(request.url, 'http://x').searchParams);

describe('discography rows', () => {
  it('puts the latest release first once and names each type', () => {
    const latest = { id: 'r1', type: 'ep', title: 'First Light', release_date: '2024-05-01' };
    const rows = discographyRows({
      latest_release: latest,
      items: [
        { id: 't9', type: 'single', title: 'Single One', release_date: '2023-02-03' },
        latest,
        { id: 'r2', type: 'live_album', title: 'Live', release_date: '2022-10-10' },
        { id: 'r3', type: 'mixtape', title: 'Tape', release_date: '2021-01-01' },
        { id: 'r4', type: 'album', title: 'No Date' },
        { type: 'album', title: 'No id' },
      ],
    });
    expect(rows.map((row) => [row.title, row.subtitle, row.to])).toEqual([
      ['First Light', 'Ep · 2024', '/albums/velto/r1'],
      ['Single One', 'Single · 2023', '/tracks/t9'],
      ['Live', 'Live Album · 2022', '/tracks/r2'],
      ['Tape', 'Mixtape · 2021', '/albums/velto/r3'],
      ['No Date', 'Album', '/albums/velto/r4'],
    ]);
  });

  it.each([
    [{}, []],
    [{ latest_release: null, items: 'none' }, []],
    [null, []],
  ])('an empty or malformed answer %j gives no rows', (answer, rows) => {
    expect(discographyRows(answer)).toEqual(rows);
  });

  it.each([
    ['live_album', 'Live Album'],
    ['EP', 'Ep'],
    ['', ''],
  ])('type %j reads %j', (type, text) => {
    expect(releaseTypeText(type)).toBe(text);
  });

  it.each([
    [undefined, false],
    ['user', false],
    ['artist', true],
    ['dj', true],
  ])('profile_type %j shows the discography: %s', (type, discography) => {
    expect(showsDiscography(type)).toBe(discography);
  });
});

describe('listener music', () => {
  const answers = (liked: () => Response, artists: () => Response, playlists: () => Response) =>
    installFakeFetch((request) => {
      const path = pathOf(request);
      if (path.endsWith('/liked')) return liked();
      if (path.endsWith('/following')) return artists();
      return playlists();
    });

  it('loads the three lists together with their queries, none paged', async () => {
    const seen = answers(
      () => envelope({ songs: [{ id: 's1', name: 'Song', source_id: '77', artist_name: 'Band' }] }),
      () => envelope({ artists: [] }),
      () => envelope({ playlists: [{ id: 'p1', name: 'Mix', track_count: 4, item_count: 6 }] }),
    );
    const music = await loadListenerMusic({ own: false, username: 'nia' });
    expect(seen.map((request) => [pathOf(request), queryOf(request)])).toEqual([
      ['/api/music/users/nia/liked', { type: 'songs', limit: '30' }],
      ['/api/music/users/nia/following', { limit: '30' }],
      ['/api/users/nia/playlists', {}],
    ]);
    expect(music.liked[0]).toMatchObject({ to: '/tracks/apple/77', subtitle: 'Band' });
    expect(music.playlists[0]).toMatchObject({ to: '/library/playlists/p1', subtitle: '6 tracks' });
  });

  function renderMusic(profileType?: string) {
    render(
      <MemoryRouter>
        <ProfileSections owner={{ own: true }} profileType={profileType} />
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Music' }));
  }

  it('shows "No music to show yet." when all three are empty', async () => {
    answers(() => envelope({ songs: [] }), () => envelope({ artists: [] }), () => envelope({ playlists: [] }));
    renderMusic();
    expect(screen.getByText('Loading music…')).toBeInTheDocument();
    expect(await screen.findByText('No music to show yet.')).toBeInTheDocument();
  });

  it('shows only the playlists list for a listener with only playlists', async () => {
    answers(() => envelope({ songs: [] }), () => envelope({}), () => envelope({ playlists: [{ id: 'p1', name: 'Late Night' }] }));
    renderMusic('user');
    expect(await screen.findByRole('heading', { name: 'Playlists' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Liked songs' })).toBeNull();
    expect(screen.queryByRole('heading', { name: 'Following artists' })).toBeNull();
    expect(screen.getByRole('link', { name: 'Late Night' })).toHaveAttribute('href', '/library/playlists/p1');
  });

  it('shows only the liked songs failure while the playlists loaded', async () => {
    answers(() => failure(500, 'DOWN', 'Liked songs are resting'), () => envelope({ artists: [] }), () => envelope({ playlists: [{ id: 'p1', name: 'Mix' }] }));
    renderMusic();
    expect(await screen.findByRole('alert')).toHaveTextContent('Liked songs are resting');
    expect(screen.queryByText('Mix')).toBeNull();
  });
});

describe('posts grid', () => {
  const post = (id: string, caption = '') => ({ id, owner: { username: 'nia' }, content: { caption }, viewer: { isLiked: true } });

  function renderGrid() {
    return render(
      <MemoryRouter>
        <ProfileSections owner={{ own: false, username: 'nia' }} />
      </MemoryRouter>,
    );
  }

  it('hides "Load more" when hasMore comes without a cursor', async () => {
    installFakeFetch(() => envelope({ posts: [post('p1')] }, { pagination: { nextCursor: null, hasMore: true } }));
    renderGrid();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(await screen.findByRole('link', { name: 'Post by @nia' })).toHaveAttribute('href', '/p/p1');
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();
  });

  it('appends a later page without a post it already holds, and keeps the grid when a page fails', async () => {
    let call = 0;
    const seen = installFakeFetch(() => {
      call += 1;
      if (call === 1) return envelope({ posts: [post('p1', 'one'), post('p2', 'two'), { content: {} }] }, { pagination: { nextCursor: 'c1', hasMore: true } });
      if (call === 2) return envelope({ posts: [post('p2', 'two again'), post('p3', 'three')] }, { pagination: { nextCursor: 'c2', hasMore: true } });
      return failure(500, 'DOWN', 'down');
    });
    renderGrid();
    fireEvent.click(await screen.findByRole('button', { name: 'Load more' }));
    expect(await screen.findByRole('link', { name: 'three' })).toBeInTheDocument();
    expect(screen.getAllByRole('link').map((link) => link.getAttribute('aria-label'))).toEqual(['one', 'two', 'three']);
    expect(queryOf(seen[0]!)).toEqual({ limit: '24' });
    expect(queryOf(seen[1]!)).toEqual({ limit: '24', cursor: 'c1' });

    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    expect(screen.getByRole('button', { name: 'Loading…' })).toBeDisabled();
    await act(async () => {});
    expect(screen.getByRole('button', { name: 'Load more' })).toBeEnabled();
    expect(screen.getAllByRole('link')).toHaveLength(3);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('reloads Posts from the first page after a visit to Reposts', async () => {
    const seen = installFakeFetch((request) =>
      pathOf(request).endsWith('/reposts')
        ? envelope({ posts: [{ post: post('r1', 'reposted'), viewer: {} }] }, { pagination: { nextCursor: null, hasMore: false } })
        : envelope({ posts: [post('p1', 'mine')] }, { pagination: { nextCursor: null, hasMore: false } }),
    );
    renderGrid();
    await screen.findByRole('link', { name: 'mine' });
    fireEvent.click(screen.getByRole('tab', { name: 'Reposts' }));
    expect(await screen.findByRole('link', { name: 'reposted' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Posts' }));
    expect(await screen.findByRole('link', { name: 'mine' })).toBeInTheDocument();
    expect(seen.map(pathOf)).toEqual(['/api/users/nia/posts', '/api/users/nia/reposts', '/api/users/nia/posts']);
    expect(seen.every((request) => queryOf(request).cursor === undefined)).toBe(true);
  });

  it('drops the answer of a tab it no longer shows', async () => {
    const posts = deferred<Response>();
    installFakeFetch((request) =>
      pathOf(request).endsWith('/posts') ? posts.promise : envelope({ posts: [] }, { pagination: { nextCursor: null, hasMore: false } }),
    );
    renderGrid();
    fireEvent.click(screen.getByRole('tab', { name: 'Reposts' }));
    expect(await screen.findByText('No reposts yet.')).toBeInTheDocument();
    await act(async () => posts.resolve(envelope({ posts: [post('late', 'late post')] })));
    expect(screen.queryByRole('link', { name: 'late post' })).toBeNull();
  });

  it('moves between tabs with the arrow keys', async () => {
    installFakeFetch(() => envelope({ posts: [] }));
    renderGrid();
    const tabs = screen.getByRole('tablist', { name: 'Profile sections' });
    fireEvent.keyDown(tabs, { key: 'ArrowLeft' });
    expect(screen.getByRole('tab', { name: 'Music' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tab', { name: 'Music' })).toHaveFocus();
    fireEvent.keyDown(tabs, { key: 'ArrowRight' });
    expect(screen.getByRole('tab', { name: 'Posts' })).toHaveAttribute('aria-selected', 'true');
    await act(async () => {});
  });

  it('seeds the post cache and prefetches when a cell takes focus', async () => {
    const seen = installFakeFetch((request) =>
      pathOf(request) === '/api/users/nia/posts' ? envelope({ posts: [post('p1', 'cell')] }) : envelope({ post: post('p1', 'cell') }),
    );
    renderGrid();
    const cell = await screen.findByRole('link', { name: 'cell' });
    fireEvent.focus(cell);
    expect(postCache.get('p1')?.post.content.caption).toBe('cell');
    expect(postCache.get('p1')?.viewer.isLiked).toBe(true);
    await act(async () => {});
    expect(seen.map(pathOf)).toContain('/api/posts/p1');
  });
});

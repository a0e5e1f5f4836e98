import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch } from '../core/api/fake-fetch.ts';
import { SessionProvider } from '../core/session/session.tsx';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { PlayerProvider } from '../player/index.ts';
import { makeEngine } from '../player/test-support.ts';
import { postCache } from './post-cache.ts';
import { feedItemOf, type FeedItem } from './post-model.ts';
import { modalPostId, postMeta, PostModalScreen, PostScreen } from './post-page.tsx';
import { PostOptionsSheet } from './post-sheets.tsx';
import { commentMenuEntries } from './track-comments.tsx';
import { normaliseComment } from './comment-model.ts';
import { trackPlacement, visibleTopLevel } from './comment-model.ts';
import { quietMediaEachTest } from './test-support.ts';

const item = (id: string, fields: Record<string, unknown> = {}): FeedItem => feedItemOf({ id, owner_id: 'u2', owner: { username: 'nia' }, ...fields }, {})!;

function wrap(ui: React.ReactNode, entries: Array<string | { pathname: string; state?: unknown }> = ['/'], strict = false) {
  const { controller } = fakeSession({ status: 'signedIn', user: DEMO_USER, emailVerified: true });
  const tree = (
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <SessionProvider controller={controller}>
        <PlayerProvider engine={makeEngine().engine}>{ui}</PlayerProvider>
      </SessionProvider>
    </MemoryRouter>
  );
  // StrictMode runs every effect, clean-up and effect again on mount, as the development build does.
  return render(strict ? <StrictMode>{tree}</StrictMode> : tree);
}

quietMediaEachTest();
beforeEach(() => {
  postCache.clear();
});

describe('post page', () => {
  it('shows a cached post at once and keeps it when the load fails', async () => {
    installFakeFetch(() => failure(500, 'DOWN', 'down'));
    postCache.seed(item('p1', { content: { caption: 'cached caption' } }));
    wrap(<Routes><Route path="/p/:postId" element={<PostScreen />} /></Routes>, ['/p/p1']);
    expect(screen.getAllByText('cached caption')[0]).toBeInTheDocument();
    await act(async () => {});
    expect(screen.getAllByText('cached caption')[0]).toBeInTheDocument();
    expect(screen.queryByText('Couldnt load post')).toBeNull();
  });

  it.each([
    ['an unknown post', () => failure(404, 'POST_NOT_FOUND', 'Post not found'), '/p/nope', 'Post not found'],
    ['an answer without a post id', () => envelope({ post: {} }), '/p/empty', 'Post not found'],
    ['an id that is no path segment', () => envelope({}), '/p/..', 'Couldnt load post'],
  ])('%s shows its message and "Comments" alone in the rail', async (_name, answer, path, text) => {
    const seen = installFakeFetch(answer);
    wrap(<Routes><Route path="/p/:postId" element={<PostScreen />} /></Routes>, [path]);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByText('Comments')).toBeInTheDocument();
    if (path === '/p/..') expect(seen).toHaveLength(0);
  });

  it.each([
    ['a song', { velto_track: { id: 't', name: 'Night Drive' } }, 'Night Drive · Velto Music', 'Night Drive — shared by @nia'],
    ['no song', {}, 'Post by @nia · Velto Music', 'Post by @nia on Velto Music'],
    ['a caption', { content: { caption: ' hi ' } }, 'Post by @nia · Velto Music', 'hi'],
    ['no username', { owner: null }, 'Post · Velto Music', 'Post on Velto Music'],
  ])('metadata of a post with %s', (_name, fields, title, description) => {
    expect(postMeta(item('p', fields).post)).toMatchObject({ title, description, type: 'article' });
  });
});

describe('modal post', () => {
  it.each([
    ['the route', 'abc', '/p/other', 'abc'],
    ['the path', undefined, '/p/a%20b', 'a b'],
    ['nowhere', undefined, '/home', null],
  ])('takes its id from %s', (_name, routeId, pathname, expected) => {
    expect(modalPostId(routeId, pathname)).toBe(expected);
  });

  it('closes on a press on the backdrop only, to "/home" without history of its own', async () => {
    installFakeFetch(() => envelope({ post: { id: 'p1' }, viewer: {} }));
    wrap(
      <Routes>
        <Route path="/home" element={<p>home feed</p>} />
        <Route path="/p/:postId" element={<PostModalScreen />} />
      </Routes>,
      ['/p/p1'],
    );
    const dialog = await screen.findByRole('dialog', { name: 'Post' });
    fireEvent.mouseDown(dialog);
    expect(screen.getByRole('dialog', { name: 'Post' })).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByTestId('post-backdrop'));
    expect(await screen.findByText('home feed')).toBeInTheDocument();
  });
});

describe('post options sheet', () => {
  it.each([
    ['the owner', DEMO_USER.id, ['Delete post', 'Share']],
    ['someone else', 'u2', ['Share', 'Report']],
  ])('rows for %s', (_name, ownerId, rows) => {
    wrap(<PostOptionsSheet item={item('p', { owner_id: ownerId })} onClose={() => {}} onDeleted={() => {}} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(rows);
  });

  it('copies the link without a share dialog and says "Link copied" for 1.6 s', async () => {
    vi.useFakeTimers();
    installFakeFetch(() => envelope({}));
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, share: undefined, clipboard: { writeText } });
    wrap(<PostOptionsSheet item={item('p')} onClose={() => {}} onDeleted={() => {}} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    });
    expect(writeText).toHaveBeenCalledWith(expect.stringMatching(/\/p\/p$/));
    expect(screen.getByText('Link copied')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1599));
    expect(screen.getByText('Link copied')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Link copied')).toBeNull();
  });

  it('a declined confirmation sends nothing; a delete drops the post from the cache', async () => {
    const seen = installFakeFetch(() => envelope({ deleted: true }));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const onDeleted = vi.fn();
    postCache.seed(item('mine', { owner_id: DEMO_USER.id }));
    wrap(<PostOptionsSheet item={item('mine', { owner_id: DEMO_USER.id })} onClose={() => {}} onDeleted={onDeleted} />);
    fireEvent.click(screen.getByRole('button', { name: 'Delete post' }));
    expect(seen).toHaveLength(0);
    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Delete post' }));
    await vi.waitFor(() => expect(onDeleted).toHaveBeenCalledWith('mine'));
    expect(postCache.get('mine')).toBeNull();
  });

  it.each([
    ['a failed delete', DEMO_USER.id, ['Delete post'], 'Couldnt delete post'],
    ['a failed report', 'u2', ['Report', 'Submit Report'], 'Reports are paused'],
  ])('says so after %s, also when mounted with effects run twice', async (_name, ownerId, presses, message) => {
    // No answer at all for the delete; the service's own reason for the report.
    installFakeFetch((r) => (r.url.includes('/delete') ? Promise.reject(new TypeError('Failed to fetch')) : failure(503, 'PAUSED', 'Reports are paused')));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const onClose = vi.fn();
    wrap(<PostOptionsSheet item={item('p', { owner_id: ownerId })} onClose={onClose} onDeleted={() => {}} />, ['/'], true);
    for (const name of presses) {
      if (name === 'Submit Report') fireEvent.change(screen.getByPlaceholderText('Reason'), { target: { value: 'Spam' } });
      fireEvent.click(screen.getByRole('button', { name }));
    }
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: presses.at(-1) })).toBeEnabled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('says "Link copied" also when mounted with effects run twice', async () => {
    installFakeFetch(() => envelope({}));
    vi.stubGlobal('navigator', { ...navigator, share: undefined, clipboard: { writeText: vi.fn(() => Promise.resolve()) } });
    wrap(<PostOptionsSheet item={item('p')} onClose={() => {}} onDeleted={() => {}} />, ['/'], true);
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    expect(await screen.findByText('Link copied')).toBeInTheDocument();
  });

  it('"Submit Report" stays disabled for a reason of spaces', () => {
    wrap(<PostOptionsSheet item={item('p')} onClose={() => {}} onDeleted={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Report' }));
    fireEvent.change(screen.getByPlaceholderText('Reason'), { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: 'Submit Report' })).toBeDisabled();
  });
});

describe('track comment threads', () => {
  const comment = (fields: Record<string, unknown>) => normaliseComment({ id: 'c', ...fields })!;
  const labels = (c: ReturnType<typeof comment>, owns: boolean, report = true) =>
    commentMenuEntries(c, owns, report ? { onReport: () => {} } : {}).map((e) => ('label' in e ? e.label : ''));

  it.each([
    ['the track owner on a pinned, hidden comment', { is_pinned: true, is_hidden: true }, true, ['Unpin comment', 'Unhide comment', 'Delete comment', 'Report comment']],
    ['the track owner on their own comment', { viewer: { is_owner: true } }, true, ['Pin comment', 'Hide comment', 'Delete comment']],
    ['the author on another track', { viewer: { is_owner: true } }, false, ['Delete comment']],
    ['another listener', {}, false, ['Report comment']],
  ])('menu for %s', (_name, fields, owns, expected) => {
    expect(labels(comment(fields), owns)).toEqual(expected);
  });

  it('hidden comments count only for the track owner', () => {
    const list = [comment({ id: 'a' }), comment({ id: 'b', is_hidden: true })];
    expect(visibleTopLevel(list, true)).toHaveLength(2);
    expect(visibleTopLevel(list, false).map((c) => c.id)).toEqual(['a']);
  });

  it.each([
    ['a reply to a reply inside a thread', 'top', 'r1', { parentCommentId: 'top', replyToCommentId: 'r1' }],
    ['no target inside a thread', 'top', null, { parentCommentId: 'top', replyToCommentId: null }],
    ['a reply target at the top level', null, 'c9', { parentCommentId: 'c9', replyToCommentId: 'c9' }],
    ['nothing', null, null, { parentCommentId: null, replyToCommentId: null }],
  ])('placement of %s', (_name, thread, target, expected) => {
    expect(trackPlacement(thread ? comment({ id: thread }) : null, target ? comment({ id: target }) : null)).toEqual(expected);
  });
});

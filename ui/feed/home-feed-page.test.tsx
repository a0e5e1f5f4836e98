import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { SessionProvider } from '../core/session/session.tsx';
import { DEMO_USER, fakeSession } from '../core/shell/test-session.ts';
import { PlayerProvider } from '../player/index.ts';
import { makeEngine } from '../player/test-support.ts';
import { useFeedStore } from './feed-store.ts';
import { HomeFeedPage } from './home-feed-page.tsx';
import { PostCell } from './post-cell.tsx';
import { PostCommentsPanel } from './post-comments-panel.tsx';
import { feedItemOf, type FeedItem } from './post-model.ts';
import { postState, receivePosts } from './post-state.ts';
import { quietMediaEachTest } from './test-support.ts';

const item = (id: string, fields: Record<string, unknown> = {}): FeedItem =>
  feedItemOf({ id, owner: { username: `user_${id}` }, comment_count: 3, ...fields }, {})!;

function wrap(ui: React.ReactNode, signedIn = true) {
  const { controller } = fakeSession(signedIn ? { status: 'signedIn', user: DEMO_USER, emailVerified: true } : {});
  return render(
    <MemoryRouter>
      <SessionProvider controller={controller}>
        <PlayerProvider engine={makeEngine().engine}>{ui}</PlayerProvider>
      </SessionProvider>
    </MemoryRouter>,
  );
}

const impressions = (seen: SeenRequest[]) => seen.filter((r) => r.url.endsWith('/feed/impression')).map((r) => (r.body as { entityId: string }).entityId);

quietMediaEachTest();
beforeEach(() => {
  useFeedStore.getState().reset();
});

describe('home feed page', () => {
  it('counts one impression per post per visit after 1.5 s, and afresh after "Refresh feed"', async () => {
    vi.useFakeTimers();
    const seen = installFakeFetch((r) =>
      r.url.includes('/feed/home') ? envelope({ items: [{ post: { id: 'a' } }, { post: { id: 'b' } }] }, { pagination: { nextCursor: null, hasMore: false } }) : envelope({}),
    );
    useFeedStore.setState({ items: [item('a'), item('b')], loadedAt: Date.now() });
    wrap(<HomeFeedPage />);
    await act(async () => vi.advanceTimersByTimeAsync(1400));
    expect(impressions(seen)).toEqual([]);
    await act(async () => vi.advanceTimersByTimeAsync(100));
    expect(impressions(seen)).toEqual(['a']);

    act(() => useFeedStore.getState().setActiveIndex(1));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    act(() => useFeedStore.getState().setActiveIndex(0));
    await act(async () => vi.advanceTimersByTimeAsync(3000));
    expect(impressions(seen)).toEqual(['a']);

    fireEvent.click(screen.getByRole('button', { name: 'Refresh feed' }));
    await act(async () => vi.advanceTimersByTimeAsync(1600));
    expect(impressions(seen)).toEqual(['a', 'a']);
    expect(seen.filter((r) => r.url.includes('/feed/home'))).toHaveLength(1);
  });

  it.each([
    ['a failed load', () => failure(500, 'DOWN', 'Feed is down'), ['Couldnt load feed', 'Feed is down']],
    ['an empty feed', () => envelope({ items: [] }), ['Your feed is quiet', 'Follow people and engage with music — posts show up here.']],
  ])('shows "Loading your feed…", then the state of %s', async (_name, answer, texts) => {
    installFakeFetch(answer);
    wrap(<HomeFeedPage />);
    expect(screen.getByText('Loading your feed…')).toBeInTheDocument();
    for (const text of texts) expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('is an accessible feed whose arrows stop at the loaded ends, even while more pages exist', () => {
    installFakeFetch(() => new Promise(() => {}));
    useFeedStore.setState({ items: [item('a'), item('b')], loadedAt: Date.now(), hasMore: true, nextCursor: 'c' });
    wrap(<HomeFeedPage />);
    const feed = screen.getByRole('feed', { name: 'Home feed' });
    const articles = within(feed).getAllByRole('article');
    expect(articles.map((a) => [a.getAttribute('aria-posinset'), a.getAttribute('aria-setsize')])).toEqual([
      ['1', '2'],
      ['2', '2'],
    ]);
    expect(screen.getByRole('button', { name: 'Previous post' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Next post' })).toBeEnabled();
    act(() => useFeedStore.getState().setActiveIndex(1));
    expect(screen.getByRole('button', { name: 'Next post' })).toBeDisabled();
  });

  it('draws only the posts around the active one and keeps the room of the others', () => {
    installFakeFetch(() => new Promise(() => {}));
    const items = Array.from({ length: 12 }, (_, i) => item(`p${i}`));
    useFeedStore.setState({ items, loadedAt: Date.now(), activeIndex: 6 });
    const { container } = wrap(<HomeFeedPage />);
    const drawn = within(screen.getByRole('feed')).getAllByRole('article');
    expect(drawn.map((a) => a.getAttribute('aria-posinset'))).toEqual(['5', '6', '7', '8', '9']);
    expect(drawn.every((a) => a.getAttribute('aria-setsize') === '12')).toBe(true);
    const room = [...container.querySelectorAll<HTMLElement>('[role="feed"] > div[aria-hidden="true"]')].map((d) => d.style.height);
    expect(room).toEqual(['400%', '300%']);
  });

  it('a comment posted in the rail raises the comment count the post shows', async () => {
    const seen = installFakeFetch((r) => (r.url.includes('/comments?') ? envelope({ comments: [] }) : envelope({})));
    useFeedStore.setState({ items: [item('a')], loadedAt: Date.now() });
    receivePosts([item('a')]);
    wrap(<HomeFeedPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Comments' }));
    expect(await screen.findByText('No comments yet. Say something.')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Add a comment…'), { target: { value: 'nice' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post' }));
    await vi.waitFor(() => expect(postState('a')?.comment_count).toBe(4));
    expect(screen.getByRole('button', { name: 'Comments' }).parentElement).toHaveTextContent('4');
    expect(seen.some((r) => r.url.endsWith('/posts/a/comments/create'))).toBe(true);
    fireEvent.keyDown(screen.getByRole('feed'), { key: 'Escape' });
    expect(screen.queryByRole('region', { name: 'Comments' })).toBeNull();
  });
});

describe('the feed by keyboard', () => {
  it('"Comments" opens the rail inside its post with focus in the comment field, and Escape gives focus back', async () => {
    installFakeFetch((r) => (r.url.includes('/comments?') ? envelope({ comments: [] }) : envelope({})));
    useFeedStore.setState({ items: [item('a'), item('b')], loadedAt: Date.now() });
    wrap(<HomeFeedPage />);
    const [first] = within(screen.getByRole('feed')).getAllByRole('article');
    const comments = within(first!).getByRole('button', { name: 'Comments' });
    comments.focus();
    fireEvent.click(comments);
    const rail = within(first!).getByRole('region', { name: 'Comments' });
    expect(within(rail).getByRole('textbox', { name: 'Add a comment' })).toHaveFocus();
    // Home and End in the field move its caret, not the feed.
    const home = new KeyboardEvent('keydown', { key: 'Home', bubbles: true, cancelable: true });
    within(rail).getByRole('textbox').dispatchEvent(home);
    expect(home.defaultPrevented).toBe(false);
    fireEvent.keyDown(within(rail).getByRole('textbox'), { key: 'Escape' });
    expect(screen.queryByRole('region', { name: 'Comments' })).toBeNull();
    expect(comments).toHaveFocus();
  });

  it('each post has an options button that opens its options sheet', () => {
    installFakeFetch(() => envelope({}));
    useFeedStore.setState({ items: [item('a'), item('b')], loadedAt: Date.now() });
    wrap(<HomeFeedPage />);
    const [, second] = within(screen.getByRole('feed')).getAllByRole('article');
    fireEvent.click(within(second!).getByRole('button', { name: 'Post options' }));
    expect(screen.getByRole('dialog', { name: 'Post options' })).toHaveAccessibleDescription('@user_b');
  });
});

describe('post cell presses', () => {
  function cell(onLike = vi.fn(), onLikeLongPress = vi.fn()) {
    wrap(
      <PostCell
        item={item('a', { owner_id: DEMO_USER.id })}
        isActive
        musicPlaying={false}
        viewerId={DEMO_USER.id}
        preview={null}
        onPreviewToggle={() => {}}
        onLike={onLike}
        onRepost={() => {}}
        onComment={() => {}}
        onLikeLongPress={onLikeLongPress}
      />,
    );
    return { onLike, onLikeLongPress, like: screen.getByRole('button', { name: 'Like' }) };
  }

  it('a long press opens the likers and swallows its click; a short tap likes', () => {
    vi.useFakeTimers();
    const { onLike, onLikeLongPress, like } = cell();
    fireEvent.pointerDown(like, { button: 0 });
    act(() => vi.advanceTimersByTime(350));
    expect(onLikeLongPress).toHaveBeenCalledTimes(1);
    fireEvent.pointerUp(like);
    fireEvent.click(like);
    expect(onLike).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    fireEvent.pointerDown(like, { button: 0 });
    act(() => vi.advanceTimersByTime(300));
    fireEvent.pointerUp(like);
    fireEvent.click(like);
    expect(onLike).toHaveBeenCalledTimes(1);
    expect(onLikeLongPress).toHaveBeenCalledTimes(1);
  });

  it('a long press released elsewhere (over a sheet) does not swallow the next tap', () => {
    vi.useFakeTimers();
    const { onLike, like } = cell();
    fireEvent.pointerDown(like, { button: 0 });
    act(() => vi.advanceTimersByTime(350));
    fireEvent.pointerUp(document.body);
    act(() => vi.advanceTimersByTime(1));
    fireEvent.click(like);
    expect(onLike).toHaveBeenCalledTimes(1);
  });

  it('links one\'s own post to "/me" and shows text, never markup', () => {
    wrap(
      <PostCell
        item={item('a', { owner_id: DEMO_USER.id, content: { caption: '<b>bold</b>' } })}
        isActive={false}
        musicPlaying={false}
        viewerId={DEMO_USER.id}
        preview={null}
        onPreviewToggle={() => {}}
        onLike={() => {}}
        onRepost={() => {}}
        onComment={() => {}}
      />,
    );
    expect(screen.getByRole('link', { name: /@user_a/ })).toHaveAttribute('href', '/me');
    expect(screen.getByText('<b>bold</b>')).toBeInTheDocument();
  });
});

describe('post comments panel', () => {
  const threadAnswer = () => envelope({ comments: [{ id: 'top', owner: { username: 'nia' }, reply_count: 1, like_count: 2, content: { text: 'first' } }] });

  it('a failed like returns, a failed post keeps its text, and nobody signed in cannot post', async () => {
    installFakeFetch((r) => (r.method === 'GET' ? threadAnswer() : failure(500, 'DOWN', 'down')));
    wrap(<PostCommentsPanel postId="p1" subtitle="Song" />);
    const like = await screen.findByRole('button', { name: 'Like' });
    fireEvent.click(like);
    expect(screen.getByRole('button', { name: 'Unlike' })).toHaveTextContent('3');
    expect(await screen.findByRole('button', { name: 'Like' })).toHaveTextContent('2');

    const input = screen.getByPlaceholderText('Add a comment…');
    expect(screen.getByRole('button', { name: 'Post' })).toBeDisabled();
    fireEvent.change(input, { target: { value: 'hello' } });
    fireEvent.submit(input.closest('form')!);
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Post' })).toBeEnabled());
    expect(input).toHaveValue('hello');
  });

  it('inside a thread a post without a target goes to the top level and the replies reload', async () => {
    const seen = installFakeFetch((r) =>
      r.url.includes('/replies') ? envelope({ comments: [{ id: 'r1', parent_comment_id: 'top', owner: { username: 'kofi' } }] }) : r.method === 'GET' ? threadAnswer() : envelope({}),
    );
    wrap(<PostCommentsPanel postId="p1" subtitle="Song" />);
    fireEvent.click(await screen.findByRole('button', { name: '1 reply' }));
    expect(await screen.findByText('Replying in thread')).toBeInTheDocument();
    fireEvent.click(await screen.findByRole('button', { name: 'Reply' }));
    expect(screen.getByPlaceholderText('Reply to @kofi')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Reply to @kofi'), { target: { value: 'yo' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post' }));
    await vi.waitFor(() => expect(seen.filter((r) => r.url.includes('/replies'))).toHaveLength(2));
    fireEvent.change(screen.getByPlaceholderText('Add a comment…'), { target: { value: 'top level' } });
    fireEvent.click(screen.getByRole('button', { name: 'Post' }));
    await vi.waitFor(() => expect(seen.filter((r) => r.url.includes('/replies'))).toHaveLength(3));
    const posts = seen.filter((r) => r.method === 'POST').map((r) => r.body);
    expect(posts).toEqual([
      { kind: 'text', text: 'yo', parentCommentId: 'top', replyToCommentId: 'r1' },
      { kind: 'text', text: 'top level' },
    ]);
    fireEvent.click(screen.getByRole('button', { name: '← Back to comments' }));
    expect(screen.getByText('Song')).toBeInTheDocument();
  });

  it('without a signed-in user "Post" stays disabled', async () => {
    installFakeFetch(() => threadAnswer());
    wrap(<PostCommentsPanel postId="p1" subtitle="Song" />, false);
    fireEvent.change(await screen.findByPlaceholderText('Add a comment…'), { target: { value: 'hi' } });
    expect(screen.getByRole('button', { name: 'Post' })).toBeDisabled();
  });
});

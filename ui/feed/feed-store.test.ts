import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, type SeenRequest } from '../core/api/fake-fetch.ts';
import { nearEnd, useFeedStore } from './feed-store.ts';
import { postCache } from './post-cache.ts';
import { feedItemOf, type FeedItem } from './post-model.ts';

const item = (id: string, fields: Record<string, unknown> = {}, viewer: Record<string, unknown> = {}): FeedItem =>
  feedItemOf({ id, like_count: 10, repost_count: 2, ...fields }, viewer)!;

const page = (ids: string[], nextCursor: string | null, hasMore = nextCursor !== null) =>
  envelope({ items: ids.map((id) => ({ type: 'post', post: { id }, viewer: {} })) }, { pagination: { nextCursor, hasMore } });

const ids = () => useFeedStore.getState().items.map((entry) => entry.post.id);
const feedCalls = (seen: SeenRequest[]) => seen.filter((r) => new URL(r.url, 'http://x').pathname.endsWith('/feed/home'));

beforeEach(() => useFeedStore.getState().reset());
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('feed store loading', () => {
  it('loads the first page, then the next one with its cursor, skipping a repeated post', async () => {
    const seen = installFakeFetch((r) => (r.url.includes('cursor=c1') ? page(['h', 'i', 'a'], null) : page(['a', 'b'], 'c1')));
    await useFeedStore.getState().loadInitial();
    expect(ids()).toEqual(['a', 'b']);
    await useFeedStore.getState().loadMore();
    expect(ids()).toEqual(['a', 'b', 'h', 'i']);
    expect(useFeedStore.getState().hasMore).toBe(false);
    expect(feedCalls(seen).map((r) => new URL(r.url, 'http://x').search)).toEqual(['?limit=8', '?limit=8&cursor=c1']);
  });

  it('keeps a fresh feed for 45 s, then reloads in the background and resets the active index', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const seen = installFakeFetch(() => page(['a', 'b'], 'c1'));
    await useFeedStore.getState().loadInitial();
    useFeedStore.getState().setActiveIndex(1);
    vi.setSystemTime(Date.now() + 44_000);
    await useFeedStore.getState().loadInitial();
    expect(feedCalls(seen)).toHaveLength(1);
    vi.setSystemTime(Date.now() + 2_000);
    const reload = useFeedStore.getState().loadInitial();
    expect(useFeedStore.getState()).toMatchObject({ isRefreshing: true, isLoading: false, items: expect.any(Array) });
    await reload;
    expect(feedCalls(seen)).toHaveLength(2);
    expect(useFeedStore.getState().activeIndex).toBe(0);
  });

  it.each([
    ['no cursor', { nextCursor: null, hasMore: true }],
    ['no more pages', { nextCursor: 'c', hasMore: false }],
    ['a first load running', { nextCursor: 'c', hasMore: true, isLoading: true }],
    ['a next page running', { nextCursor: 'c', hasMore: true, isFetchingMore: true }],
  ])('loadMore sends nothing with %s', async (_name, state) => {
    const seen = installFakeFetch(() => page(['x'], null));
    useFeedStore.setState({ items: [item('a')], ...state });
    await useFeedStore.getState().loadMore();
    expect(seen).toHaveLength(0);
  });

  it('a failed reload keeps the items and stores the message; a failed next page is silent', async () => {
    installFakeFetch(() => failure(500, 'DOWN', 'Feed is down'));
    useFeedStore.setState({ items: [item('a')], nextCursor: 'c' });
    await useFeedStore.getState().refresh();
    expect(useFeedStore.getState()).toMatchObject({ error: 'Feed is down', isRefreshing: false });
    expect(ids()).toEqual(['a']);
    useFeedStore.setState({ error: null });
    await useFeedStore.getState().loadMore();
    expect(useFeedStore.getState()).toMatchObject({ error: null, isFetchingMore: false });
    expect(ids()).toEqual(['a']);
  });

  it('a first load that fails without a message of the service says "Couldnt load feed"', async () => {
    installFakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await useFeedStore.getState().loadInitial();
    expect(useFeedStore.getState().error).toBe('Couldnt load feed');
  });

  it('drops an answer that arrives after a reset (sign-out)', async () => {
    const gate = deferred<Response>();
    installFakeFetch(() => gate.promise);
    const load = useFeedStore.getState().loadInitial();
    useFeedStore.getState().reset();
    gate.resolve(page(['a'], null));
    await load;
    expect(ids()).toEqual([]);
  });

  it.each([
    [4, 8, false],
    [5, 8, true],
    [7, 8, true],
  ])('index %s of %s loads the next page: %s', (index, length, expected) => {
    expect(nearEnd(index, length)).toBe(expected);
  });

  it.each([
    ['the active last item', ['a', 'b', 'c'], 2, 'c', 1],
    ['the only item', ['a'], 0, 'a', 0],
    ['an item before the active one', ['a', 'b', 'c'], 1, 'a', 1],
  ])('removing %s keeps the active index in range', (_name, held, active, removed, expected) => {
    useFeedStore.setState({ items: held.map((id) => item(id)), activeIndex: active });
    useFeedStore.getState().removeItem(removed);
    expect(useFeedStore.getState().activeIndex).toBe(expected);
  });

  it('reset empties the post cache, so the next account never sees the flags of this one', () => {
    postCache.seed(item('p', {}, { isLiked: true }));
    useFeedStore.getState().reset();
    expect(postCache.get('p')).toBeNull();
  });
});

describe('post cache', () => {
  afterEach(() => postCache.clear());

  it('forgets an entry older than 60 s; patching renews it', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    postCache.seed(item('a'));
    postCache.seed(item('b'));
    vi.setSystemTime(Date.now() + 50_000);
    postCache.patch('b', (entry) => ({ ...entry, post: { ...entry.post, content: { ...entry.post.content, caption: 'patched' } } }));
    vi.setSystemTime(Date.now() + 11_000);
    expect(postCache.get('a')).toBeNull();
    expect(postCache.get('b')?.post.content.caption).toBe('patched');
    postCache.patch('a', (entry) => entry);
    expect(postCache.get('a')).toBeNull();
  });

  it('a 41st entry evicts the oldest stored one', () => {
    for (let i = 0; i < 41; i += 1) postCache.seed(item(`p${i}`));
    expect(postCache.get('p0')).toBeNull();
    expect(postCache.get('p1')).not.toBeNull();
    expect(postCache.get('p40')).not.toBeNull();
  });

  it('two loads of one post send one request, store the result, and a failure leaves nothing', async () => {
    const seen = installFakeFetch((r) => (r.url.endsWith('/posts/ok') ? envelope({ post: { id: 'ok' }, viewer: {} }) : failure(404, 'POST_NOT_FOUND', 'Post not found')));
    const [a, b] = await Promise.all([postCache.load('ok'), postCache.load('ok')]);
    expect(a).toBe(b);
    expect(seen).toHaveLength(1);
    expect(postCache.get('ok')?.post.id).toBe('ok');
    await expect(postCache.load('gone')).rejects.toThrow('Post not found');
    expect(postCache.get('gone')).toBeNull();
    postCache.prefetch('gone');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, envelope, failure, installFakeFetch, jsonResponse, type SeenRequest } from '../core/api/fake-fetch.ts';
import { useFeedStore } from './feed-store.ts';
import { postCache } from './post-cache.ts';
import { feedItemOf, type FeedItem } from './post-model.ts';
import { bumpCommentCount, postState, receivePosts, togglePost } from './post-state.ts';

const item = (id: string, fields: Record<string, unknown> = {}, viewer: Record<string, unknown> = {}): FeedItem =>
  feedItemOf({ id, like_count: 10, repost_count: 2, comment_count: 3, ...fields }, viewer)!;

type Outcome = () => Response | Error;
const accept: Outcome = () => jsonResponse(200, { success: true, result: {} });
const refuse: Outcome = () => failure(500, 'DOWN', 'down');
const unreachable: Outcome = () => new TypeError('Failed to fetch');

/** Holds every call until the test answers it; returns the answer gates and the requests seen. */
function holdCalls() {
  const gates: Array<ReturnType<typeof deferred<Response>>> = [];
  const seen = installFakeFetch(() => {
    const gate = deferred<Response>();
    gates.push(gate);
    return gate.promise;
  });
  const answer = (i: number, outcome: Outcome) => {
    const value = outcome();
    if (value instanceof Error) gates[i]!.reject(value);
    else gates[i]!.resolve(value);
  };
  return { gates, seen, answer };
}

const paths = (seen: SeenRequest[]) => seen.map((r) => `${r.method} ${new URL(r.url, 'http://x').pathname.replace(/^\/api\/v\d+/, '')}`);
const liked = (id = 'p') => [postState(id)?.isLiked, postState(id)?.like_count];

beforeEach(() => useFeedStore.getState().reset());
afterEach(() => vi.unstubAllGlobals());

describe('togglePost rolls back to what the service confirmed', () => {
  it.each([
    // one tap on an unliked post with 10 likes: the call's outcome -> flag and count at the end
    ['accepted', accept, true, [true, 11]],
    ['refused', refuse, false, [false, 10]],
    ['unreachable', unreachable, false, [false, 10]],
  ] as const)('a like the service %s', async (_name, outcome, result, expected) => {
    const { seen, answer } = holdCalls();
    receivePosts([item('p')]);
    const done = togglePost('p', 'like');
    expect(liked()).toEqual([true, 11]);
    expect(paths(seen)).toEqual([expect.stringMatching(/^POST .*\/posts\/p\/like$/)]);
    answer(0, outcome);
    await expect(done).resolves.toBe(result);
    expect(liked()).toEqual(expected);
  });

  it.each([
    // like, then unlike before the first answer arrives; the two outcomes in order -> flag and count
    ['both land', [accept, accept], [false, 10]],
    ['both are refused', [refuse, refuse], [false, 10]],
    ['the like lands, the unlike is refused', [accept, refuse], [true, 11]],
    ['the like is refused, the unlike lands', [refuse, accept], [false, 10]],
    ['the like lands, the unlike cannot reach the service', [accept, unreachable], [true, 11]],
  ] as const)('two quick taps: %s', async (_name, outcomes, expected) => {
    const { seen, answer } = holdCalls();
    receivePosts([item('p')]);
    const first = togglePost('p', 'like');
    const second = togglePost('p', 'like');
    expect(liked()).toEqual([false, 10]);
    expect(paths(seen).map((path) => path.split('/').pop())).toEqual(['like', 'unlike']);
    answer(0, outcomes[0]);
    await first;
    answer(1, outcomes[1]);
    await second;
    expect(liked()).toEqual(expected);
  });

  it('a repost moves only the repost flag and count', async () => {
    const { seen, answer } = holdCalls();
    receivePosts([item('p', {}, { isReposted: true })]);
    const done = togglePost('p', 'repost');
    expect(postState('p')).toMatchObject({ isReposted: false, repost_count: 1, isLiked: false, like_count: 10 });
    expect(paths(seen)[0]).toMatch(/\/posts\/p\/unrepost$/);
    answer(0, refuse);
    await done;
    expect(postState('p')).toMatchObject({ isReposted: true, repost_count: 2 });
  });

  it('a stale liked flag over a count of 0 never shows -1', async () => {
    const { answer } = holdCalls();
    receivePosts([item('p', { like_count: 0 }, { isLiked: true })]);
    const done = togglePost('p', 'like');
    expect(liked()).toEqual([false, 0]);
    answer(0, refuse);
    await done;
    expect(liked()).toEqual([true, 1]);
  });

  it('a reload that lands while a like is out keeps it; a refusal then goes back to what the reload said', async () => {
    const { answer } = holdCalls();
    receivePosts([item('p')]);
    const done = togglePost('p', 'like');
    // Someone else's likes arrived meanwhile; the reload was read before this like reached the service.
    receivePosts([item('p', { like_count: 14 })]);
    expect(liked()).toEqual([true, 15]);
    answer(0, refuse);
    await done;
    expect(liked()).toEqual([false, 14]);
  });

  it('an answer that arrives after a reset neither confirms nor rolls back', async () => {
    const { answer } = holdCalls();
    receivePosts([item('p')]);
    const done = togglePost('p', 'like');
    useFeedStore.getState().reset();
    answer(0, refuse);
    await expect(done).resolves.toBe(false);
    expect(postState('p')).toBeUndefined();
  });

  it('a post no answer brought is not toggled', async () => {
    const { seen } = holdCalls();
    await expect(togglePost('nowhere', 'like')).resolves.toBe(false);
    expect(seen).toHaveLength(0);
  });
});

describe('one truth for every copy of a post', () => {
  it('a like and a new comment show in the feed copy and the cache copy alike', async () => {
    const seen = installFakeFetch((r) =>
      r.url.includes('/feed/home')
        ? envelope({ items: [{ type: 'post', post: { id: 'p', like_count: 10, comment_count: 3 }, viewer: {} }] }, { pagination: { nextCursor: null, hasMore: false } })
        : r.url.endsWith('/posts/p')
          ? envelope({ post: { id: 'p', like_count: 10, comment_count: 3 }, viewer: {} })
          : accept() as Response,
    );
    await useFeedStore.getState().loadInitial();
    await postCache.load('p');
    await togglePost('p', 'like');
    bumpCommentCount('p');
    expect(postState('p')).toMatchObject({ isLiked: true, like_count: 11, comment_count: 4 });
    const cached = postCache.get('p')!;
    expect([cached.viewer.isLiked, cached.post.like_count, cached.post.comment_count]).toEqual([true, 11, 4]);
    expect(seen.filter((r) => r.url.includes('/like'))).toHaveLength(1);
  });

  it('a copy handed on from a grid does not overwrite what a newer answer brought', () => {
    receivePosts([item('p', { like_count: 12 }, { isLiked: true })]);
    postCache.seed(item('p', { like_count: 10 }));
    expect(liked()).toEqual([true, 12]);
    postCache.seed(item('q', { like_count: 5 }));
    expect(liked('q')).toEqual([false, 5]);
  });
});

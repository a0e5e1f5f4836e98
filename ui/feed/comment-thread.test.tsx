import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/index.ts';
import { deferred } from '../core/api/fake-fetch.ts';
import { normaliseComment, postComments, trackComments, type CommentCalls, type CommentPage, type CommentRecord } from './comment-model.ts';
import { useCommentThread, type CommentThreadOptions } from './comment-thread.ts';

const comment = (id: string, fields: Record<string, unknown> = {}): CommentRecord => normaliseComment({ id, ...fields })!;
const page = (...comments: CommentRecord[]): CommentPage => ({ comments, nextCursor: null, hasMore: false });

/** Calls whose answers the test gives, one by one, in the order they were asked. */
function fakeService(placement: CommentCalls['placement']) {
  const asked: Array<{ name: string; args: unknown[]; answer: ReturnType<typeof deferred<unknown>> }> = [];
  const call =
    (name: string) =>
    (...args: unknown[]): Promise<never> => {
      const answer = deferred<unknown>();
      asked.push({ name, args, answer });
      return answer.promise as Promise<never>;
    };
  const calls: CommentCalls = { list: call('list'), replies: call('replies'), create: call('create'), like: call('like'), placement };
  const of = (name: string) => asked.filter((entry) => entry.name === name);
  const settle = async (name: string, index: number, outcome: { value: unknown } | { error: unknown }) => {
    const entry = of(name)[index]!;
    await act(async () => {
      if ('value' in outcome) entry.answer.resolve(outcome.value);
      else entry.answer.reject(outcome.error);
      await Promise.resolve();
    });
  };
  return {
    calls,
    of,
    answer: (name: string, index: number, value: unknown) => settle(name, index, { value }),
    refuse: (name: string, index: number, error: unknown) => settle(name, index, { error }),
  };
}

function renderThread(service: ReturnType<typeof fakeService>, options: Partial<CommentThreadOptions> = {}) {
  return renderHook((props: Partial<CommentThreadOptions>) => useCommentThread({ calls: service.calls, targetId: 'a', showHidden: false, afterPost: 'where-it-went', ...options, ...props }), {
    initialProps: {},
  });
}

const ids = (list: readonly CommentRecord[]) => list.map((c) => c.id);

describe('comment thread', () => {
  it('drops a late top page of the target it showed before', async () => {
    const service = fakeService(trackComments.placement);
    const { result, rerender } = renderThread(service);
    rerender({ targetId: 'b' });
    expect(service.of('list').map((entry) => entry.args[0])).toEqual(['a', 'b']);
    await service.answer('list', 1, page(comment('b1')));
    await service.answer('list', 0, page(comment('a1')));
    expect(ids(result.current.visible)).toEqual(['b1']);
    expect(result.current.loading).toBe(false);
  });

  it('drops the replies of a thread left for another, and the late answer does not end the newer load', async () => {
    const service = fakeService(trackComments.placement);
    const { result } = renderThread(service);
    const [one, two] = [comment('one', { reply_count: 1 }), comment('two', { reply_count: 1 })];
    await service.answer('list', 0, page(one, two));
    act(() => result.current.openThread(one));
    act(() => result.current.openThread(two));
    await service.answer('replies', 0, page(comment('reply-of-one')));
    expect(result.current.replies).toEqual([]);
    expect(result.current.repliesLoading).toBe(true);
    await service.answer('replies', 1, page(comment('reply-of-two')));
    expect(ids(result.current.replies)).toEqual(['reply-of-two']);
    expect(result.current.repliesLoading).toBe(false);
  });

  it.each(['refresh', 'where-it-went'] as const)('a refused post keeps the typed text and says why (%s)', async (afterPost) => {
    const service = fakeService(postComments.placement);
    const onPosted = vi.fn();
    const { result } = renderThread(service, { afterPost, onPosted });
    await service.answer('list', 0, page(comment('c1')));
    act(() => result.current.setInput('  hello '));
    act(() => result.current.post());
    expect(result.current.sending).toBe(true);
    expect(service.of('create')[0]!.args.slice(0, 2)).toEqual(['a', 'hello']);
    await service.refuse('create', 0, new ApiError('Comment too long', 400));
    expect(result.current).toMatchObject({ input: '  hello ', sending: false, actionError: 'Comment too long', canPost: true });
    expect(onPosted).not.toHaveBeenCalled();
    expect(service.of('list')).toHaveLength(1);
  });

  it.each([
    // A track thread: the reply goes into the open thread, whose count rises at once; only the replies reload.
    ['where-it-went', trackComments.placement, { parentCommentId: 'top', replyToCommentId: 'r1' }, 2, 1],
    // A post panel: a reply to a reply stays in its thread; the top level refreshes in place as well.
    ['refresh', postComments.placement, { parentCommentId: 'top', replyToCommentId: 'r1' }, 1, 2],
  ] as const)('a reply posted in a thread (%s) goes under its parent', async (afterPost, placement, keys, replyCount, listCalls) => {
    const service = fakeService(placement);
    const { result } = renderThread(service, { afterPost });
    const top = comment('top', { reply_count: 1 });
    await service.answer('list', 0, page(top, comment('other')));
    act(() => result.current.openThread(top));
    await service.answer('replies', 0, page(comment('r1', { parent_comment_id: 'top', owner: { username: 'kofi' } })));
    act(() => result.current.actions.reply(result.current.replies[0]!));
    act(() => result.current.setInput('yo'));
    act(() => result.current.post());
    expect(service.of('create')[0]!.args).toEqual(['a', 'yo', keys]);
    await service.answer('create', 0, {});
    expect(result.current).toMatchObject({ input: '', replyTarget: null, sending: false, loading: false });
    expect(result.current.thread?.reply_count).toBe(replyCount);
    expect(service.of('replies')).toHaveLength(2);
    expect(service.of('list')).toHaveLength(listCalls);
  });

  it.each([
    ['refresh', ['c1'], false],
    ['where-it-went', [], true],
  ] as const)('after a top-level post (%s) a failed reload keeps the rows only when it reloaded in place', async (afterPost, kept, showedLoading) => {
    const service = fakeService(trackComments.placement);
    const { result } = renderThread(service, { afterPost });
    await service.answer('list', 0, page(comment('c1')));
    act(() => result.current.setInput('hi'));
    act(() => result.current.post());
    await service.answer('create', 0, {});
    expect(result.current.loading).toBe(showedLoading);
    await service.refuse('list', 1, new ApiError('Service down', 503));
    expect(ids(result.current.visible)).toEqual(kept);
    expect(result.current).toMatchObject({ error: 'Service down', loading: false });
  });

  it('a comment the service takes after the view closed still counts, and nothing reloads', async () => {
    const service = fakeService(postComments.placement);
    const onPosted = vi.fn();
    const { result, unmount } = renderThread(service, { afterPost: 'refresh', onPosted });
    await service.answer('list', 0, page());
    act(() => result.current.setInput('bye'));
    act(() => result.current.post());
    unmount();
    await service.answer('create', 0, {});
    expect(onPosted).toHaveBeenCalledTimes(1);
    expect(service.of('list')).toHaveLength(1);
  });
});

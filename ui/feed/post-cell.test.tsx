import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePress, LONG_PRESS_MS } from './long-press.ts';
import { PostCell, PreviewRing, postLabel, type PostCellProps } from './post-cell.tsx';
import { feedItemOf, type FeedItem } from './post-model.ts';
import { createPreviewPlayer, loopLength, type PreviewElement } from './preview-player.ts';
import { drawnRange } from './home-feed-page.tsx';

const velto = { id: 'vt1', name: 'Velto Song', owner: { username: 'nia' }, music_url: 'https://s/vt1.mp3', moment_url: 'https://s/vt1.mp4', artwork_url: 'https://a/vt/{w}x{h}.jpg' };

const item = (fields: Record<string, unknown> = {}, viewer: Record<string, unknown> = {}): FeedItem =>
  feedItemOf({ id: 'p1', owner_id: 'u1', owner: { username: 'ola' }, like_count: 1200, comment_count: 3, repost_count: 0, ...fields }, viewer)!;

function renderCell(props: Partial<PostCellProps> = {}) {
  const all: PostCellProps = {
    item: item(),
    isActive: true,
    musicPlaying: false,
    viewerId: 'someone-else',
    preview: null,
    onPreviewToggle: vi.fn(),
    onLike: vi.fn(),
    onRepost: vi.fn(),
    onComment: vi.fn(),
    ...props,
  };
  const view = render(
    <MemoryRouter>
      <PostCell {...all} />
    </MemoryRouter>,
  );
  return { ...all, ...view };
}

/** A preview store as the page hands it to the active cell. */
function previewStore() {
  const element = { src: '', currentTime: 0, duration: 40, preload: '', play: vi.fn(), pause: vi.fn(), load: vi.fn(), removeAttribute: vi.fn(), addEventListener: vi.fn(), removeEventListener: vi.fn() };
  return createPreviewPlayer(element as unknown as PreviewElement);
}

const videos = (container: HTMLElement) => [...container.querySelectorAll('video')];

let play: ReturnType<typeof vi.spyOn>;
let pause: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
  pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('post cell media', () => {
  it.each([
    ['an image post: its cover only', { kind: 'image', content: { media: [{ kind: 'image', url: 'https://i/1.jpg' }] } }, 'https://i/1.jpg', []],
    ['a PMO post: cover and the letterboxed moment clip', { kind: 'pmo', velto_track: velto }, 'https://a/vt/1000x1000.jpg', [['https://s/vt1.mp4', 'contain']]],
    ['a video post: the cropped video', { kind: 'video', velto_track: velto, content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }, 'https://a/vt/1000x1000.jpg', [['https://v/p.mp4', 'cover']]],
    ['a post without media: nothing', {}, null, []],
  ])('%s', (_name, fields, cover, expected) => {
    const { container } = renderCell({ item: item(fields) });
    const media = screen.getByTestId('post-media');
    expect(media.querySelector('img')?.getAttribute('src') ?? null).toBe(cover);
    expect(videos(container).map((v) => [v.getAttribute('src'), v.className.includes('moment') ? 'contain' : 'cover'])).toEqual(expected);
  });

  it.each([
    ['active', true, 'auto', 1, 0],
    ['not active', false, 'metadata', 0, 1],
  ])('a video of a cell %s: its preload, plays and pauses', (_name, isActive, preload, plays, pauses) => {
    const { container } = renderCell({ isActive, item: item({ kind: 'video', content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }) });
    const [video] = videos(container);
    expect(video).toHaveAttribute('preload', preload);
    expect(play).toHaveBeenCalledTimes(plays);
    expect(pause).toHaveBeenCalledTimes(pauses);
    expect(video!.currentTime).toBe(0);
  });

  it('a video cell that leaves the page lets go of its source', () => {
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
    const { container, unmount } = renderCell({ isActive: true, item: item({ kind: 'video', content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }) });
    const [video] = videos(container);
    expect(video).toHaveAttribute('src', 'https://v/p.mp4');
    unmount();
    expect(video).not.toHaveAttribute('src');
    expect(load).toHaveBeenCalled();
  });

  it.each([
    // [case, post fields, music playing, muted]
    ['a video with a song preview stays muted', { velto_track: velto }, false, true],
    ['a video without a preview sounds', {}, false, false],
    ['a video without a preview falls silent while music plays', {}, true, true],
  ])('%s', (_name, fields, musicPlaying, muted) => {
    const { container } = renderCell({ musicPlaying, item: item({ kind: 'video', ...fields, content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }) });
    expect(videos(container)[0]!.muted).toBe(muted);
  });

  it.each([
    // [case, network state, ready state, started over]
    ['still buffering beyond its metadata starts over', HTMLMediaElement.NETWORK_LOADING, HTMLMediaElement.HAVE_FUTURE_DATA, true],
    ['still fetching its metadata is left alone', HTMLMediaElement.NETWORK_LOADING, HTMLMediaElement.HAVE_NOTHING, false],
    ['done loading is left alone', HTMLMediaElement.NETWORK_IDLE, HTMLMediaElement.HAVE_ENOUGH_DATA, false],
  ])('a video that leaves the view %s', (_name, networkState, readyState, startedOver) => {
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
    const fields = { kind: 'video', content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } };
    const { container, rerender } = renderCell({ isActive: true, item: item(fields) });
    const [video] = videos(container);
    Object.defineProperty(video, 'networkState', { configurable: true, get: () => networkState });
    Object.defineProperty(video, 'readyState', { configurable: true, get: () => readyState });
    rerender(
      <MemoryRouter>
        <PostCell item={item(fields)} isActive={false} musicPlaying={false} viewerId={null} preview={null} onPreviewToggle={() => {}} onLike={() => {}} onRepost={() => {}} onComment={() => {}} />
      </MemoryRouter>,
    );
    expect(load).toHaveBeenCalledTimes(startedOver ? 1 : 0);
    expect(video).toHaveAttribute('src', 'https://v/p.mp4');
    expect(video).toHaveAttribute('preload', 'metadata');
  });

  it('a video that refuses to play leaves the cell still', () => {
    play.mockImplementation(() => {
      throw new Error('NotAllowedError');
    });
    expect(() => renderCell({ item: item({ kind: 'video', content: { media: [{ kind: 'video', url: 'https://v/p.mp4' }] } }) })).not.toThrow();
  });
});

describe('post cell info and rail', () => {
  it.each([
    // [case, viewer flags, like label, repost label, pressed marks]
    ['neither liked nor reposted', {}, 'Like', 'Repost'],
    ['liked and reposted', { isLiked: true, isReposted: true }, 'Unlike', 'Remove repost'],
    ['liked through the older key', { isLiked: null, is_liked: true }, 'Unlike', 'Repost'],
  ])('rail labels when %s', (_name, viewer, like, repost) => {
    renderCell({ item: item({}, viewer) });
    expect(screen.getByRole('button', { name: like })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: repost })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Comments' })).toBeInTheDocument();
  });

  it('shows compact counts beside the rail buttons, 0 for an absent count', () => {
    renderCell({ item: item({ like_count: 1200, comment_count: undefined, repost_count: 10000 }) });
    const countOf = (name: string) => screen.getByRole('button', { name }).nextElementSibling?.textContent;
    expect([countOf('Like'), countOf('Comments'), countOf('Repost')]).toEqual(['1.2K', '0', '10K']);
  });

  it.each([
    ['a velto song links to its track page', { kind: 'pmo', velto_track: velto }, '/tracks/vt1', 'Velto Song'],
    ['a post without a song has no song and no "Open track"', { kind: 'image' }, null, null],
  ])('%s', (_name, fields, href, title) => {
    renderCell({ item: item(fields) });
    const open = screen.queryByRole('link', { name: 'Open track' });
    expect(open?.getAttribute('href') ?? null).toBe(href);
    if (title) expect(screen.getByRole('link', { name: new RegExp(title) })).toHaveAttribute('href', href);
  });

  it.each([
    ['with an avatar', { owner: { username: 'ola', avatar_url: 'https://a/ola.jpg' } }, '/u/ola', '@ola'],
    ['without an avatar: the initial', { owner: { username: 'ola' } }, '/u/ola', '@ola'],
    ['without an owner: "user", linking to "unknown"', { owner: null, owner_id: null }, '/u/unknown', '@user'],
  ])('the author %s', (_name, fields, href, handle) => {
    renderCell({ item: item(fields) });
    const author = screen.getByRole('link', { name: new RegExp(handle) });
    expect(author).toHaveAttribute('href', href);
    if ((fields.owner as { avatar_url?: string } | null)?.avatar_url) expect(author.querySelector('img')).toHaveAttribute('src', 'https://a/ola.jpg');
    else expect(author).toHaveTextContent(handle === '@user' ? '?' : 'O');
  });

  it.each([
    // [case, active, has preview, music playing, preview store given, control shown]
    ['active with a preview', true, true, false, true, true],
    ['not active', false, true, false, true, false],
    ['without a preview', true, false, false, true, false],
    ['while music plays', true, true, true, true, false],
    ['without the page player', true, true, false, false, false],
  ])('the preview control: %s', (_name, isActive, hasPreview, musicPlaying, given, shown) => {
    const player = previewStore();
    renderCell({ isActive, musicPlaying, preview: given ? player.store : null, item: item({ kind: 'pmo', velto_track: hasPreview ? velto : undefined }) });
    expect(screen.queryByRole('button', { name: 'Pause preview' }) !== null).toBe(shown);
  });

  it('the preview control reads "Play preview" after a hand pause and calls the page to toggle', () => {
    const player = previewStore();
    const { onPreviewToggle } = renderCell({ preview: player.store, item: item({ kind: 'pmo', velto_track: velto }) });
    fireEvent.click(screen.getByRole('button', { name: 'Pause preview' }));
    expect(onPreviewToggle).toHaveBeenCalledTimes(1);
    act(() => player.store.setState({ manualPaused: true }));
    expect(screen.getByRole('button', { name: 'Play preview' })).toBeInTheDocument();
  });

  it.each([
    ['a song post names author and song', { kind: 'pmo', velto_track: velto }, '@ola, Velto Song'],
    ['another post names its author', { kind: 'image' }, 'Post by @ola'],
  ])('%s', (_name, fields, label) => {
    expect(postLabel(item(fields))).toBe(label);
  });
});

describe('preview ring', () => {
  const circumference = 2 * Math.PI * 19;
  it.each([
    [0, 0],
    [0.25, 0.25],
    [1, 1],
    [1.7, 1],
    [-0.2, 0],
    [Number.NaN, 0],
  ])('progress %s draws %s of the ring from twelve o\'clock', (progress, share) => {
    const { getByTestId } = render(<PreviewRing progress={progress} />);
    const arc = getByTestId('preview-arc');
    expect(arc).toHaveAttribute('stroke-dasharray', `${circumference * share} ${circumference}`);
    expect(arc).toHaveAttribute('transform', 'rotate(-90 22 22)');
  });

  it.each([
    [40, 30],
    [12, 12],
    [30, 30],
    [0, 30],
    [Number.NaN, 30],
    [Number.POSITIVE_INFINITY, 30],
  ])('a clip of %s s loops over %s s', (duration, loop) => {
    expect(loopLength(duration)).toBe(loop);
  });
});

describe('presses', () => {
  function Pressable({ onTap, onLongPress }: { onTap?: () => void; onLongPress?: () => void }) {
    return (
      <button type="button" {...usePress(onTap, onLongPress)}>
        Press
      </button>
    );
  }

  function press(held: number, { button = 0, cancel = false } = {}) {
    const onTap = vi.fn();
    const onLongPress = vi.fn();
    render(<Pressable onTap={onTap} onLongPress={onLongPress} />);
    const target = screen.getByRole('button', { name: 'Press' });
    fireEvent.pointerDown(target, { button });
    act(() => vi.advanceTimersByTime(held));
    if (cancel) fireEvent.pointerCancel(target);
    else fireEvent.pointerUp(target);
    fireEvent.click(target);
    act(() => vi.advanceTimersByTime(1));
    return { onTap, onLongPress };
  }

  it.each([
    // [case, held ms, options, long presses, taps]
    ['a short tap', LONG_PRESS_MS - 1, {}, 0, 1],
    ['a press of 350 ms: its click is swallowed', LONG_PRESS_MS, {}, 1, 0],
    ['a press cancelled before 350 ms', LONG_PRESS_MS - 50, { cancel: true }, 0, 1],
    ['a long press with another button', LONG_PRESS_MS + 100, { button: 2 }, 0, 1],
  ])('%s', (_name, held, options, longPresses, taps) => {
    vi.useFakeTimers();
    const { onTap, onLongPress } = press(held, options);
    expect(onLongPress).toHaveBeenCalledTimes(longPresses);
    expect(onTap).toHaveBeenCalledTimes(taps);
  });

  it.each([
    ['with a long-press action, it runs', true, 1],
    ['without one, nothing runs', false, 0],
  ])('a context menu never shows the system menu; %s', (_name, withLongPress, calls) => {
    const onLongPress = vi.fn();
    render(<Pressable onTap={() => {}} onLongPress={withLongPress ? onLongPress : undefined} />);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    fireEvent(screen.getByRole('button', { name: 'Press' }), event);
    expect(event.defaultPrevented).toBe(true);
    expect(onLongPress).toHaveBeenCalledTimes(calls);
  });

  it('a right click or the context-menu key on the media opens the options; on Like, the likers', () => {
    const onOptions = vi.fn();
    const onLikeLongPress = vi.fn();
    renderCell({ onOptions, onLikeLongPress });
    fireEvent.contextMenu(screen.getByTestId('post-media'));
    fireEvent.contextMenu(screen.getByRole('button', { name: 'Like' }));
    expect(onOptions).toHaveBeenCalledTimes(1);
    expect(onLikeLongPress).toHaveBeenCalledTimes(1);
  });
});

describe('post options button', () => {
  it.each([
    ['a page with options (the feed): a button opens them', true, 1],
    ['a page without (the post page): no button', false, 0],
  ])('%s', (_name, withOptions, buttons) => {
    const onOptions = vi.fn();
    renderCell(withOptions ? { onOptions } : {});
    const found = screen.queryAllByRole('button', { name: 'Post options' });
    expect(found).toHaveLength(buttons);
    found.forEach((button) => fireEvent.click(button));
    expect(onOptions.mock.calls.map(([given]) => (given as FeedItem).post.id)).toEqual(withOptions ? ['p1'] : []);
  });
});

describe('drawn posts', () => {
  it.each([
    // [active, length, first, last]
    [0, 0, 0, -1],
    [0, 8, 0, 2],
    [5, 8, 3, 7],
    [7, 8, 5, 7],
    [100, 208, 98, 102],
    [12, 8, 5, 7],
  ])('with post %i of %i active, posts %i to %i are drawn', (active, length, first, last) => {
    expect(drawnRange(active, length)).toEqual([first, last]);
  });
});

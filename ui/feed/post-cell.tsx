import { memo, useEffect, useRef } from 'react';
import { Link } from 'react-router';
import { useStore } from 'zustand';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { usePress } from './long-press.ts';
import {
  captionOf,
  compactCount,
  coverImageUrl,
  isMusicPost,
  momentVideoUrl,
  previewAudio,
  profileHref,
  railThumbnailUrl,
  trackArtist,
  trackLink,
  trackTitle,
  videoUrl,
  type FeedItem,
} from './post-model.ts';
import { usePostItem } from './post-state.ts';
import type { PreviewStore } from './preview-player.ts';
import styles from './post-cell.module.css';

export type ItemAction = (item: FeedItem) => void;

export interface PostCellProps {
  item: FeedItem;
  /** The cell in view with no sheet over it: its videos play and its preview control shows. */
  isActive: boolean;
  musicPlaying: boolean;
  /** The signed-in user's id, for the link to one's own profile. */
  viewerId: string | null;
  /** The page's preview player, given to the active cell only. */
  preview: PreviewStore | null;
  onPreviewToggle: () => void;
  onLike: ItemAction;
  onRepost: ItemAction;
  onComment: ItemAction;
  onLikeLongPress?: ItemAction;
  onRepostLongPress?: ItemAction;
  onOptions?: ItemAction;
}

function safePlay(video: HTMLVideoElement) {
  try {
    const started = video.play();
    if (started && typeof started.catch === 'function') started.catch(() => {});
  } catch {
    // A video that refuses to play leaves the cell still.
  }
}

/** Plays while the cell is active; otherwise paused at 0 with only its metadata loaded. */
function PostVideo({ url, active, muted, fit }: { url: string; active: boolean; muted: boolean; fit: 'cover' | 'contain' }) {
  const ref = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    video.muted = muted;
  }, [muted]);
  useEffect(() => {
    const video = ref.current;
    if (!video) return;
    if (active) {
      safePlay(video);
    } else {
      try {
        video.pause();
        // A cell that was active may still be buffering: start the element over, so that it
        // holds its metadata only, like every other cell that is not in view.
        if (video.networkState === HTMLMediaElement.NETWORK_LOADING && video.readyState >= HTMLMediaElement.HAVE_METADATA) {
          video.removeAttribute('src');
          video.load();
          video.setAttribute('src', url);
        }
        video.currentTime = 0;
      } catch {
        // Nothing loaded yet: nothing to rewind.
      }
    }
  }, [active, url]);
  // A cell scrolled out of the drawn window lets go of its player: the web view keeps a media
  // element's pipeline and sockets while it holds a source, even after it left the page.
  const urlRef = useRef(url);
  urlRef.current = url;
  useEffect(() => {
    const video = ref.current;
    // Mounted again (development runs every effect twice): the source comes back.
    if (video && !video.hasAttribute('src')) video.setAttribute('src', urlRef.current);
    return () => {
      if (!video) return;
      video.removeAttribute('src');
      video.load();
    };
  }, []);
  return (
    <video
      ref={ref}
      className={fit === 'cover' ? styles.video : styles.moment}
      src={url}
      loop
      muted
      playsInline
      preload={active ? 'auto' : 'metadata'}
      aria-hidden="true"
      tabIndex={-1}
      disablePictureInPicture
    />
  );
}

/** The ring around the preview control: a white arc from twelve o'clock over the share played. */
export function PreviewRing({ progress }: { progress: number }) {
  const r = 19;
  const circumference = 2 * Math.PI * r;
  const share = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0;
  return (
    <svg className={styles.ring} viewBox="0 0 44 44" width="44" height="44" aria-hidden="true">
      <circle cx="22" cy="22" r={r} fill="none" stroke="rgba(255,255,255,0.25)" strokeWidth="2.5" />
      <circle
        data-testid="preview-arc"
        cx="22"
        cy="22"
        r={r}
        fill="none"
        stroke="#fff"
        strokeWidth="2.5"
        strokeLinecap="round"
        strokeDasharray={`${circumference * share} ${circumference}`}
        transform="rotate(-90 22 22)"
      />
    </svg>
  );
}

function PreviewControl({ preview, onToggle }: { preview: PreviewStore; onToggle: () => void }) {
  const progress = useStore(preview, (s) => s.progress);
  const paused = useStore(preview, (s) => s.manualPaused);
  return (
    <button type="button" className={styles.preview} aria-label={paused ? 'Play preview' : 'Pause preview'} onClick={onToggle}>
      <PreviewRing progress={progress} />
      <Icon name={paused ? 'player-play-filled' : 'player-pause-filled'} size={18} />
    </button>
  );
}

function RailButton({
  label,
  icon,
  count,
  on,
  onTap,
  onLongPress,
}: {
  label: string;
  icon: 'heart' | 'heart-filled' | 'message-circle' | 'repeat';
  count: number;
  on?: boolean;
  onTap: () => void;
  onLongPress?: () => void;
}) {
  const press = usePress(onTap, onLongPress);
  return (
    <div className={styles.action}>
      <button type="button" className={styles.railButton} data-on={on || undefined} aria-label={label} {...press}>
        <Icon name={icon} size={26} />
      </button>
      <span className={styles.count} aria-hidden="true">
        {compactCount(count)}
      </span>
    </div>
  );
}

/** The full-frame view of one post: media, author, song and caption, and the action rail. */
export const PostCell = memo(function PostCell({
  item: given,
  isActive,
  musicPlaying,
  viewerId,
  preview,
  onPreviewToggle,
  onLike,
  onRepost,
  onComment,
  onLikeLongPress,
  onRepostLongPress,
  onOptions,
}: PostCellProps) {
  // The flags and counts are the post's held truth, whichever copy of the post the page passed.
  const item = usePostItem(given);
  const { post, viewer } = item;
  const cover = coverImageUrl(post);
  const video = videoUrl(post);
  const moment = momentVideoUrl(post);
  const hasPreview = previewAudio(post) !== null;
  const username = post.owner?.username ?? null;
  const ownerHref = profileHref(username ?? 'unknown', viewerId, post.owner_id);
  const title = isMusicPost(post) ? trackTitle(post) : null;
  const artist = title ? trackArtist(post) : null;
  const songHref = trackLink(post);
  const caption = captionOf(post);
  const avatar = post.owner?.avatar_url ?? null;
  const thumbnail = railThumbnailUrl(post) ?? avatar;
  const media = usePress(undefined, onOptions ? () => onOptions(item) : undefined);

  const song = title ? (
    <>
      <span className={styles.songTitle}>{title}</span>
      {artist ? <span className={styles.songArtist}>{artist}</span> : null}
    </>
  ) : null;

  return (
    <div className={styles.cell}>
      <div className={styles.media} {...media} data-testid="post-media">
        {cover ? <img className={styles.cover} src={cover} alt="" draggable={false} /> : null}
        {moment ? <PostVideo url={moment} active={isActive} muted fit="contain" /> : null}
        {video ? <PostVideo url={video} active={isActive} muted={hasPreview || musicPlaying} fit="cover" /> : null}
      </div>
      <div className={styles.fade} aria-hidden="true" />
      <div className={styles.info}>
        <Link to={ownerHref} className={styles.author}>
          <Avatar className={styles.avatar} url={avatar} fallback={(username?.[0] ?? '?').toUpperCase()} />
          <span className={styles.handle}>@{username ?? 'user'}</span>
        </Link>
        {song ? (
          songHref ? (
            <Link to={songHref} className={styles.song}>
              {song}
            </Link>
          ) : (
            <span className={styles.song}>{song}</span>
          )
        ) : null}
        {caption ? <p className={styles.caption}>{caption}</p> : null}
      </div>
      <div className={styles.rail}>
        {isActive && hasPreview && !musicPlaying && preview ? <PreviewControl preview={preview} onToggle={onPreviewToggle} /> : null}
        <RailButton
          label={viewer.isLiked ? 'Unlike' : 'Like'}
          icon={viewer.isLiked ? 'heart-filled' : 'heart'}
          count={post.like_count}
          on={viewer.isLiked}
          onTap={() => onLike(item)}
          onLongPress={onLikeLongPress ? () => onLikeLongPress(item) : undefined}
        />
        <RailButton label="Comments" icon="message-circle" count={post.comment_count} onTap={() => onComment(item)} />
        <RailButton
          label={viewer.isReposted ? 'Remove repost' : 'Repost'}
          icon="repeat"
          count={post.repost_count}
          on={viewer.isReposted}
          onTap={() => onRepost(item)}
          onLongPress={onRepostLongPress ? () => onRepostLongPress(item) : undefined}
        />
        {onOptions ? (
          // Share and Report by keyboard too (the media opens them only by a long press or right click).
          <button type="button" className={styles.railButton} aria-label="Post options" aria-haspopup="dialog" onClick={() => onOptions(item)}>
            <Icon name="dots" size={24} />
          </button>
        ) : null}
        {songHref ? (
          <Link to={songHref} className={styles.thumb} aria-label="Open track">
            {thumbnail ? <img src={thumbnail} alt="" /> : <Icon name="user" size={20} />}
          </Link>
        ) : (
          <span className={styles.thumb} aria-hidden="true">
            {thumbnail ? <img src={thumbnail} alt="" /> : <Icon name="user" size={20} />}
          </span>
        )}
      </div>
    </div>
  );
});

/** How a post is named to assistive technology: its author and its song. */
export function postLabel(item: FeedItem): string {
  const title = isMusicPost(item.post) ? trackTitle(item.post) : null;
  const author = `@${item.post.owner?.username ?? 'user'}`;
  return title ? `${author}, ${title}` : `Post by ${author}`;
}

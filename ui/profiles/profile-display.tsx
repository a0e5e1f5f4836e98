/**
 * The pieces every profile screen draws the same way: the round avatar (picture or initial), the
 * stats line, the bio, the badges and the profile song card.
 */
import type { CSSProperties } from 'react';
import { Link } from 'react-router';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { initialOf, profileSongPath, shownBadges } from './profile-display.ts';
import type { ProfileBadgeEntry, ProfileSong } from './profile-record.ts';
import styles from './profile-display.module.css';

export interface ProfileAvatarProps {
  /** The picture address; drawn only when it is http(s) (or `preview`). */
  url?: string | null;
  /** A local preview (a blob: address from the file chooser) shown before `url`. */
  preview?: string | null;
  /** The username whose first letter stands in for a missing picture. */
  username?: string | null;
  /** Diameter in pixels. */
  size: number;
  className?: string;
}

/** A round picture, or the username's first letter in upper case ("?" without one). Decorative. */
export function ProfileAvatar({ url, preview, username, size, className }: ProfileAvatarProps) {
  const local = typeof preview === 'string' && preview.startsWith('blob:') ? preview : null;
  const box: CSSProperties = { width: size, height: size, fontSize: Math.round(size * 0.4) };
  return <Avatar className={`${styles.avatar} ${className ?? ''}`} style={box} url={local ?? url} fallback={initialOf(username)} size={size} />;
}

export interface ProfileStatsProps {
  followersCount: number | null;
  followingCount: number | null;
  followersTo: string;
  followingTo: string;
}

/** "{n} followers" • "{n} following", both links. */
export function ProfileStats({ followersCount, followingCount, followersTo, followingTo }: ProfileStatsProps) {
  return (
    <p className={styles.stats}>
      <Link to={followersTo}>{followersCount ?? 0} followers</Link>
      <span aria-hidden="true"> • </span>
      <Link to={followingTo}>{followingCount ?? 0} following</Link>
    </p>
  );
}

/** The bio as plain text, its line breaks kept. */
export function ProfileBio({ bio }: { bio: string | null }) {
  if (bio === null || bio.trim() === '') return null;
  return (
    <p className={styles.bio} dir="auto">
      {bio}
    </p>
  );
}

/** The badges in index order, each a small label in its own colours. */
export function ProfileBadges({ badges }: { badges: readonly ProfileBadgeEntry[] }) {
  const shown = shownBadges(badges);
  if (shown.length === 0) return null;
  return (
    <ul className={styles.badges} aria-label="Badges">
      {shown.map((badge) => (
        <li key={badge.id} className={styles.badge} style={{ color: badge.colours.color, background: badge.colours.background }}>
          {badge.text}
        </li>
      ))}
    </ul>
  );
}

/** The profile song: a link to its track page with the artwork, the name and the artist. */
export function ProfileSongCard({ song }: { song: ProfileSong }) {
  const artist = song.artist?.name.trim() ?? '';
  const name = song.name ?? '';
  return (
    <Link className={styles.song} to={profileSongPath(song)}>
      <Avatar
        className={styles.songArt}
        url={sizedArtworkUrl(song.artwork_url, 120)}
        size={56}
        fallback={
          <span className={styles.songArt} aria-hidden="true">
            <Icon name="music" size={22} />
          </span>
        }
      />
      <span className={styles.songText}>
        <span className={styles.songName} dir="auto">
          {name}
        </span>
        {artist ? (
          <span className={styles.songArtist} dir="auto">
            {artist}
          </span>
        ) : null}
      </span>
    </Link>
  );
}

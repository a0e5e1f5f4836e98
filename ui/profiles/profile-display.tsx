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

export interface SongFaceProps {
  /** The artwork's address, already sized. */
  artwork: string | null;
  /** Width and height of the artwork in pixels. */
  size: number;
  /** The music note's size without artwork. */
  iconSize: number;
  name: string;
  artist: string;
  /** The screen's own classes for the artwork, the text column and its two lines. */
  classes: { art?: string; text?: string; name?: string; artist?: string };
}

/** A song as its rows and cards show it: the artwork (a music note without one), the name and the artist when known. */
export function SongFace({ artwork, size, iconSize, name, artist, classes }: SongFaceProps) {
  return (
    <>
      <Avatar
        className={classes.art}
        url={artwork}
        size={size}
        fallback={
          <span className={classes.art} aria-hidden="true">
            <Icon name="music" size={iconSize} />
          </span>
        }
      />
      <span className={classes.text}>
        <span className={classes.name} dir="auto">
          {name}
        </span>
        {artist ? (
          <span className={classes.artist} dir="auto">
            {artist}
          </span>
        ) : null}
      </span>
    </>
  );
}

const SONG_CARD = { art: styles.songArt, text: styles.songText, name: styles.songName, artist: styles.songArtist };

/** The profile song: a link to its track page with the artwork, the name and the artist. */
export function ProfileSongCard({ song }: { song: ProfileSong }) {
  return (
    <Link className={styles.song} to={profileSongPath(song)}>
      <SongFace artwork={sizedArtworkUrl(song.artwork_url, 120)} size={56} iconSize={22} name={song.name ?? ''} artist={song.artist?.name.trim() ?? ''} classes={SONG_CARD} />
    </Link>
  );
}

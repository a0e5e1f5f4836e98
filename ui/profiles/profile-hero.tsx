/**
 * What both profile pages draw the same way: the page metadata, the stand-in while no profile shows,
 * and the page itself with the hero at the top (picture or initial, faded into the page, with the
 * action buttons) and the identity block (name, handle, stats, bio, badges). Also the share button
 * with its passing hint.
 */
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Avatar } from '../core/kit/avatar.tsx';
import { Icon } from '../core/kit/icon.tsx';
import { profileLink } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/page-meta.tsx';
import { shareOrCopy } from '../core/meta/share.ts';
import { initialOf, profileDescription, safePictureUrl } from './profile-display.ts';
import { ProfileBadges, ProfileBio, ProfileStats } from './profile-display.tsx';
import type { UserProfile } from './profile-record.ts';
import styles from './profile-page.module.css';

/** How long "Link copied" and "Report submitted" stay. */
export const PROFILE_HINT_MS = 1800;

/** A text that shows for 1800 ms; a new one restarts the time. */
export function useHint(): [string | null, (text: string) => void] {
  const [hint, setHint] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const show = useCallback((text: string) => {
    if (timer.current !== null) clearTimeout(timer.current);
    setHint(text);
    timer.current = setTimeout(() => {
      timer.current = null;
      setHint(null);
    }, PROFILE_HINT_MS);
  }, []);
  return [hint, show];
}

/** Shares "{name} on Velto Music" and the public profile address; a copy shows "Link copied". */
export function ShareProfileButton({ username, name, onCopied }: { username: string; name: string; onCopied: () => void }) {
  const share = async () => {
    if (!username) return;
    if ((await shareOrCopy(`${name} on Velto Music`, profileLink(username))) === 'copied') onCopied();
  };
  return (
    <button type="button" className={`btn btn-soft ${styles.action}`} onClick={() => void share()}>
      <Icon name="share-2" size={18} />
      <span>Share</span>
    </button>
  );
}

export interface ProfileHeroProps {
  profile: Pick<UserProfile, 'avatar_url' | 'username'> | null;
  /** The buttons along the hero's foot. */
  actions: ReactNode;
  /** "Link copied" or "Report submitted", announced politely. */
  hint: string | null;
}

/** The picture filling the area (else the initial on a plain background), faded into the page. */
export function ProfileHero({ profile, actions, hint }: ProfileHeroProps) {
  return (
    <div className={styles.hero}>
      <Avatar
        url={profile?.avatar_url}
        className={styles.heroPicture}
        fallback={
          <span className={styles.heroInitial} aria-hidden="true">
            {initialOf(profile?.username)}
          </span>
        }
      />
      <div className={styles.heroFade} aria-hidden="true" />
      <div className={styles.heroActions}>
        {actions}
        <span className={styles.hint} role="status" aria-live="polite">
          {hint}
        </span>
      </div>
    </div>
  );
}

export interface IdentityBlockProps {
  name: string;
  profile: Pick<UserProfile, 'username' | 'bio' | 'badges' | 'followers_count' | 'following_count'>;
  followersTo: string;
  followingTo: string;
  /** The action error line of the user page, under the badges. */
  error?: string | null;
  headingId: string;
}

export function IdentityBlock({ name, profile, followersTo, followingTo, error, headingId }: IdentityBlockProps) {
  return (
    <div className={styles.identity}>
      <h1 id={headingId} className={styles.name} dir="auto">
        {name}
      </h1>
      {profile.username ? <p className={styles.handle}>@{profile.username}</p> : null}
      <ProfileStats followersCount={profile.followers_count} followingCount={profile.following_count} followersTo={followersTo} followingTo={followingTo} />
      <ProfileBio bio={profile.bio} />
      <ProfileBadges badges={profile.badges} />
      {error ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}

export interface ProfileMetaProps {
  /** The displayed name: the title is it followed by " · Velto Music". */
  name: string;
  profile: Pick<UserProfile, 'bio' | 'username' | 'avatar_url'> | null;
  /** Stands in for the profile's username in the description. */
  username?: string | null;
  /** The public profile address. */
  url: string | undefined;
}

/** A profile page's metadata: its title, the bio (else "@username on Velto Music"), the picture and the public address. */
export function ProfileMeta({ name, profile, username, url }: ProfileMetaProps) {
  return (
    <PageMeta
      title={`${name} · Velto Music`}
      description={profileDescription(profile, username)}
      image={safePictureUrl(profile?.avatar_url)}
      url={url}
      type="profile"
    />
  );
}

/** What a profile page shows in place of the profile: loading, or why there is none. */
export function ProfileStatus({ meta, headingId, children }: { meta: ReactNode; headingId?: string; children: ReactNode }) {
  return (
    <section className={styles.status} aria-labelledby={headingId}>
      {meta}
      {children}
    </section>
  );
}

export interface ProfileLayoutProps extends Omit<IdentityBlockProps, 'profile'>, Omit<ProfileHeroProps, 'profile'> {
  meta: ReactNode;
  profile: UserProfile;
  /** Under the identity block: the profile song and the sections. */
  children: ReactNode;
  /** After the page's body: its sheets. */
  after?: ReactNode;
}

/** A profile page: the hero with its actions, then the identity block and what follows it. */
export function ProfileLayout({ meta, profile, hint, actions, children, after, ...identity }: ProfileLayoutProps) {
  return (
    <article className={styles.page} aria-labelledby={identity.headingId}>
      {meta}
      <ProfileHero profile={profile} hint={hint} actions={actions} />
      <div className={styles.body}>
        <IdentityBlock {...identity} profile={profile} />
        {children}
      </div>
      {after}
    </article>
  );
}

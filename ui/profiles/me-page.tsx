/** The own profile at /me, drawn at once from the profile store (and its cache). */
import { useEffect, useId } from 'react';
import { Link } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { profileLink } from '../core/meta/links.ts';
import { paths } from '../core/meta/paths.ts';
import { useSession } from '../core/session/session.tsx';
import { ownDisplayedName } from './profile-display.ts';
import { ProfileSongCard } from './profile-display.tsx';
import { ProfileLayout, ProfileMeta, ProfileStatus, ShareProfileButton, useHint } from './profile-hero.tsx';
import { ProfileSections } from './profile-sections.tsx';
import { useProfileStore } from './profile-store.ts';
import styles from './profile-page.module.css';

const OWN_SECTIONS = { own: true } as const;

export function MePage() {
  const me = useProfileStore((s) => s.me);
  const loading = useProfileStore((s) => s.isInitialLoading);
  const error = useProfileStore((s) => s.error);
  const loadMe = useProfileStore((s) => s.loadMe);
  const { user, emailVerified } = useSession();
  const [hint, showHint] = useHint();
  const headingId = useId();

  useEffect(() => {
    void loadMe();
  }, [loadMe]);

  const name = ownDisplayedName(me, user?.email);
  const meta = <ProfileMeta name={name} profile={me} url={me?.username ? profileLink(me.username) : undefined} />;

  if (!me) {
    if (loading || !error) {
      return (
        <ProfileStatus meta={meta}>
          <p>Loading profile…</p>
        </ProfileStatus>
      );
    }
    return (
      <ProfileStatus meta={meta} headingId={headingId}>
        <h1 id={headingId}>Almost there</h1>
        <p role="alert">{error}</p>
        {!emailVerified && user?.email ? <p>Signed in as {user.email}. Email verification still required for full access.</p> : null}
      </ProfileStatus>
    );
  }

  return (
    <ProfileLayout
      meta={meta}
      profile={me}
      hint={hint}
      actions={
        <>
          <Link className={`btn btn-primary ${styles.action}`} to={paths.meEdit}>
            Edit Profile
          </Link>
          {me.username ? <ShareProfileButton username={me.username} name={name} onCopied={() => showHint('Link copied')} /> : null}
        </>
      }
      headingId={headingId}
      name={name}
      followersTo={`${paths.meConnections}?tab=followers`}
      followingTo={`${paths.meConnections}?tab=following`}
    >
      {me.profile_song ? (
        <ProfileSongCard song={me.profile_song} />
      ) : (
        <Link className={styles.addSong} to={`${paths.meEdit}?song=1`}>
          <Icon name="music" size={20} />
          <span>Add a track that represents your sound.</span>
          <Icon name="plus" size={18} />
        </Link>
      )}
      <ProfileSections owner={OWN_SECTIONS} profileType={me.profile_type} />
    </ProfileLayout>
  );
}

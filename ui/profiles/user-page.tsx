/**
 * Another user's profile at /u/:username with the relationship actions. The profile comes from the
 * user-profile store by the route's username; the screen keys the page by it, so nothing (action,
 * sheet, error) carries over to another user.
 */
import { useId, useLayoutEffect, useRef, useState } from 'react';
import { Navigate, useNavigate, useParams } from 'react-router';
import { Icon } from '../core/kit/icon.tsx';
import { errorText } from '../core/lib/store-data.ts';
import { useOneRun } from '../core/lib/use-one-run.ts';
import { sendUserReport } from '../core/errors/reports.ts';
import { profileLink } from '../core/meta/links.ts';
import { paths } from '../core/meta/paths.ts';
import { useSession } from '../core/session/session.tsx';
import { ensureDm } from '../messaging/index.ts';
import { displayedName } from './profile-display.ts';
import { ProfileSongCard } from './profile-display.tsx';
import { ProfileLayout, ProfileMeta, ProfileStatus, ShareProfileButton, useHint } from './profile-hero.tsx';
import { ProfileOptionsSheet } from './profile-options-sheet.tsx';
import { relationOf } from './profile-record.ts';
import { ProfileSections } from './profile-sections.tsx';
import { useProfileStore } from './profile-store.ts';
import { PROFILE_LOAD_FAILED, useUserProfile, useUserProfileStore } from './user-profile-store.ts';
import styles from './profile-page.module.css';

/** Where focus goes once the reload an action started has drawn the page again. */
type FocusTarget = 'follow' | 'more' | null;

/** The route's entry: the page keyed by the username. */
export function UserScreen() {
  const { username = '' } = useParams();
  return <UserPage key={username} username={username} />;
}

export function UserPage({ username }: { username: string }) {
  const state = useUserProfile(username);
  const toggleFollow = useUserProfileStore((s) => s.toggleFollow);
  const setBlocked = useUserProfileStore((s) => s.setBlocked);
  const [actionError, setActionError] = useState<string | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [reporting, setReporting] = useState(false);
  const [hint, showHint] = useHint();
  const { running: busy, run, mounted } = useOneRun();
  const navigate = useNavigate();
  const session = useSession();
  const meUsername = useProfileStore((s) => s.me?.username ?? null);
  const headingId = useId();
  const followRef = useRef<HTMLButtonElement>(null);
  const moreRef = useRef<HTMLButtonElement>(null);
  const focusAfterLoad = useRef<FocusTarget>(null);

  // After a reload that an action started, focus returns to the control the action came from
  // (once the action has released the buttons).
  useLayoutEffect(() => {
    if (state.loading || busy || focusAfterLoad.current === null) return;
    const target = focusAfterLoad.current === 'follow' ? (followRef.current ?? moreRef.current) : moreRef.current;
    focusAfterLoad.current = null;
    target?.focus();
  }, [state.loading, busy]);

  const loaded = state.loaded;
  const relation = loaded ? relationOf(loaded) : null;
  const name = displayedName(loaded?.user, username);
  const shownUsername = loaded?.user.username ?? username;

  /** Runs one action under the busy flag: its failure shows the message or `fallback` and reloads nothing. */
  const act = (fallback: string, action: () => Promise<void>) =>
    run(async () => {
      setActionError(null);
      try {
        await action();
      } catch (error) {
        if (mounted()) setActionError(errorText(error, fallback));
      }
    });

  const follow = () => {
    if (!loaded) return;
    void act('Follow failed', () =>
      toggleFollow(username, () => {
        focusAfterLoad.current = 'follow';
      }),
    );
  };

  const message = () => {
    if (!loaded) return;
    void act('Messaging requires being friends first', async () => {
      const conversationId = await ensureDm(loaded.user.id);
      if (mounted()) navigate(paths.conversation(conversationId));
    });
  };

  const blockToggle = () => {
    if (!loaded || !relation || busy) return;
    const block = !relation.blocked;
    const question = block
      ? `Block @${shownUsername}? They wont be able to see your profile or message you.`
      : `Unblock @${shownUsername}?`;
    if (!window.confirm(question)) return;
    void act('Block failed', () =>
      setBlocked(username, block, () => {
        setSheetOpen(false);
        setReporting(false);
        focusAfterLoad.current = 'more';
      }),
    );
  };

  const report = async (reason: string): Promise<boolean> => {
    if (!loaded || reason.trim() === '') return false;
    let sent = false;
    await act('Report failed', async () => {
      await sendUserReport(loaded.user.id, loaded.user.username, reason);
      sent = true;
      if (!mounted()) return;
      setReporting(false);
      setSheetOpen(false);
      showHint('Report submitted');
    });
    return sent;
  };

  const meta = <ProfileMeta name={name} profile={loaded?.user ?? null} username={username} url={profileLink(shownUsername)} />;

  const isSelf = !state.loading && ((meUsername !== null && meUsername === username) || (loaded !== null && session.user?.id === loaded.user.id));
  if (isSelf) return <Navigate to={paths.me} replace />;

  if (state.loading) {
    return (
      <ProfileStatus meta={meta}>
        <p>Loading profile…</p>
      </ProfileStatus>
    );
  }

  if (!loaded || !relation) {
    return (
      <ProfileStatus meta={meta} headingId={headingId}>
        <h1 id={headingId}>Profile unavailable</h1>
        <p role="alert">{state.error ?? PROFILE_LOAD_FAILED}</p>
      </ProfileStatus>
    );
  }

  const { user } = loaded;
  return (
    <ProfileLayout
      meta={meta}
      profile={user}
      hint={hint}
      headingId={headingId}
      name={name}
      followersTo={`${paths.userConnections(shownUsername)}?tab=followers`}
      followingTo={`${paths.userConnections(shownUsername)}?tab=following`}
      error={actionError}
      actions={
        <>
          {!relation.blocked ? (
            <>
              <button
                ref={followRef}
                type="button"
                className={`btn ${relation.following || relation.requested ? 'btn-soft' : 'btn-primary'} ${styles.action}`}
                disabled={busy}
                onClick={follow}
              >
                {relation.followLabel}
              </button>
              <button type="button" className={`btn btn-soft ${styles.action}`} disabled={busy} onClick={message}>
                <Icon name="message-circle" size={18} />
                <span>Message</span>
              </button>
            </>
          ) : null}
          {shownUsername ? <ShareProfileButton username={shownUsername} name={name} onCopied={() => showHint('Link copied')} /> : null}
          <button
            ref={moreRef}
            type="button"
            className={`btn btn-soft ${styles.iconAction}`}
            aria-label="More options"
            aria-haspopup="dialog"
            onClick={() => setSheetOpen(true)}
          >
            <Icon name="dots" size={20} />
          </button>
        </>
      }
      after={
        sheetOpen ? (
          <ProfileOptionsSheet
            username={shownUsername}
            blocked={relation.blocked}
            busy={busy}
            error={actionError}
            reporting={reporting}
            onReporting={(next) => {
              setActionError(null);
              setReporting(next);
            }}
            onBlockToggle={blockToggle}
            onReport={report}
            onClose={() => {
              setSheetOpen(false);
              setReporting(false);
            }}
          />
        ) : null
      }
    >
      {!relation.privateView && user.profile_song ? <ProfileSongCard song={user.profile_song} /> : null}
      {relation.blocked ? null : relation.privateView ? (
        <div className={styles.privateBox}>
          <Icon name="lock" size={24} />
          <p className={styles.privateTitle}>This account is private</p>
          <p className={styles.privateText}>Follow to see their posts and music.</p>
        </div>
      ) : (
        <ProfileSections owner={{ own: false, username: shownUsername }} profileType={user.profile_type} />
      )}
    </ProfileLayout>
  );
}

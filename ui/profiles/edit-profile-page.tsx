import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { Icon, Switch } from '../core/kit/index.ts';
import { useOneRun } from '../core/lib/use-one-run.ts';
import { sizedArtworkUrl } from '../core/meta/links.ts';
import { PageMeta } from '../core/meta/index.ts';
import { paths } from '../core/meta/paths.ts';
import { cutCodePoints, formFrom, LIMITS, MESSAGE_OPTIONS, PROFILE_TYPES, TYPE_LOCKED_TEXT, typeLocked, type EditForm, type MessagesFrom, type ProfileType } from './edit-profile-form.ts';
import { SaveFailed, saveProfile } from './edit-profile-save.ts';
import { ProfileAvatar } from './profile-display.tsx';
import { safePictureUrl } from './profile-display.ts';
import { useProfileStore, type UserProfile } from './profile-store.ts';
import { SongPicker } from './song-picker.tsx';
import styles from './edit-profile-page.module.css';

const TITLE = 'Edit Profile · Velto Music';

/** /me/edit: the own profile's picture, names, privacy, type, song and links. */
export function EditProfilePage() {
  const me = useProfileStore((s) => s.me);
  // The record the form is filled from, once per visit: the persisted one at once when there is one.
  const [baseline, setBaseline] = useState<UserProfile | null>(me);
  if (baseline === null && me !== null) setBaseline(me);

  useEffect(() => {
    void useProfileStore.getState().loadMe();
  }, []);

  if (!baseline) {
    return (
      <div className={`page ${styles.page}`}>
        <PageMeta title={TITLE} />
        <p className={styles.loading}>Loading…</p>
      </div>
    );
  }
  return <ProfileForm baseline={baseline} locked={typeLocked(baseline) || typeLocked(me)} />;
}

function ProfileForm({ baseline, locked }: { baseline: UserProfile; locked: boolean }) {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [form, setForm] = useState<EditForm>(() => formFrom(baseline));
  const [pickerOpen, setPickerOpen] = useState(() => params.get('song') === '1');
  const [error, setError] = useState<string | null>(null);
  const picture = usePicture();
  const { running: saving, run, mounted } = useOneRun();
  const ids = { name: useId(), bio: useId(), location: useId(), type: useId(), typeHint: useId(), messages: useId(), spotify: useId(), instagram: useId(), tiktok: useId() };
  const songButton = useRef<HTMLButtonElement>(null);

  const set = <K extends keyof EditForm>(key: K, value: EditForm[K]) => setForm((current) => ({ ...current, [key]: value }));
  const text = (key: 'displayName' | 'bio' | 'location' | 'spotify' | 'instagram' | 'tiktok', limit: number) => ({
    value: form[key],
    onChange: (event: { target: { value: string } }) => set(key, cutCodePoints(event.target.value, limit)),
  });

  // The picker may have opened by itself (?song=1), with no opener to return to: the song button takes focus.
  const closePicker = () => {
    setPickerOpen(false);
    requestAnimationFrame(() => songButton.current?.focus());
  };

  const save = () =>
    run(async () => {
      setError(null);
      try {
        await saveProfile({ form, baseline, picture: picture.file, onPictureSaved: picture.forgetFile });
        if (mounted()) navigate(paths.me, { replace: true });
      } catch (failure) {
        if (mounted()) setError(failure instanceof SaveFailed ? failure.message : 'Couldnt save profile');
      }
    });

  const song = form.song;
  const songArt = song ? safePictureUrl(sizedArtworkUrl(song.artwork_url, 120)) : null;

  return (
    <div className={`page ${styles.page}`}>
      <PageMeta title={TITLE} />
      <form
        className={styles.form}
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <header className={styles.header}>
          <button type="button" className={`btn btn-soft ${styles.back}`} onClick={() => navigate(paths.me)}>
            <Icon name="chevron-left" size={18} />
            Back
          </button>
          <h1 className={styles.heading}>Edit Profile</h1>
        </header>

        <button type="button" className={styles.pictureButton} onClick={picture.choose}>
          <ProfileAvatar url={baseline.avatar_url} preview={picture.preview} username={baseline.username} size={96} />
          <span className={styles.pictureHint}>
            <Icon name="photo" size={18} />
            Change photo
          </span>
        </button>
        <input ref={picture.input} className="visually-hidden" type="file" accept="image/*" tabIndex={-1} aria-hidden="true" onChange={picture.picked} />

        <Field id={ids.name} label="Display name">
          <input id={ids.name} className={styles.input} autoComplete="nickname" {...text('displayName', LIMITS.displayName)} />
        </Field>
        <Field id={ids.bio} label="Bio">
          <textarea id={ids.bio} className={styles.input} rows={3} {...text('bio', LIMITS.bio)} />
        </Field>
        <Field id={ids.location} label="Location">
          <input id={ids.location} className={styles.input} {...text('location', LIMITS.location)} />
        </Field>

        <SwitchRow label="Private account" hint="Followers need approval before they can see your stuff" on={form.isPrivate} onChange={(on) => set('isPrivate', on)} />

        <Field id={ids.type} label="Profile type">
          <select
            id={ids.type}
            className={styles.input}
            value={locked ? (PROFILE_TYPES.some((t) => t.value === baseline.profile_type) ? (baseline.profile_type as ProfileType) : 'user') : form.profileType}
            disabled={locked}
            aria-describedby={locked ? ids.typeHint : undefined}
            onChange={(event) => set('profileType', event.target.value as ProfileType)}
          >
            {PROFILE_TYPES.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          {locked ? (
            <p id={ids.typeHint} className={styles.hint}>
              {TYPE_LOCKED_TEXT}
            </p>
          ) : null}
        </Field>

        <section className={styles.section} aria-label="Profile song">
          <h2 className={styles.sectionTitle}>Profile song</h2>
          <button ref={songButton} type="button" className={styles.songButton} onClick={() => setPickerOpen(true)}>
            {songArt ? (
              <img className={styles.songArt} src={songArt} alt="" width={56} height={56} referrerPolicy="no-referrer" />
            ) : (
              <span className={styles.songArt} aria-hidden="true">
                <Icon name="music" size={22} />
              </span>
            )}
            <span className={styles.songText}>
              {song ? (
                <>
                  <span className={styles.songName}>{song.name}</span>
                  {song.artist.name ? <span className={styles.songArtist}>{song.artist.name}</span> : null}
                </>
              ) : (
                <span className={styles.songName}>Pick a track</span>
              )}
            </span>
          </button>
        </section>

        <section className={styles.section} aria-label="Privacy">
          <h2 className={styles.sectionTitle}>Privacy</h2>
          <Field id={ids.messages} label="Who can message you">
            <select id={ids.messages} className={styles.input} value={form.messagesFrom} onChange={(event) => set('messagesFrom', event.target.value as MessagesFrom)}>
              {MESSAGE_OPTIONS.map((option) => (
                <option key={option.value} value={option.value}>
                  {option.label}
                </option>
              ))}
            </select>
          </Field>
          <SwitchRow label="Allow group invites" hint="Friends can add you to groups" on={form.groupInvites} onChange={(on) => set('groupInvites', on)} />
        </section>

        <section className={styles.section} aria-label="Links">
          <h2 className={styles.sectionTitle}>Links</h2>
          <Field id={ids.spotify} label="Spotify">
            <input id={ids.spotify} className={styles.input} placeholder="username or url" {...text('spotify', LIMITS.spotify)} />
          </Field>
          <Field id={ids.instagram} label="Instagram">
            <input id={ids.instagram} className={styles.input} placeholder="handle" {...text('instagram', LIMITS.instagram)} />
          </Field>
          <Field id={ids.tiktok} label="TikTok">
            <input id={ids.tiktok} className={styles.input} placeholder="handle" {...text('tiktok', LIMITS.tiktok)} />
          </Field>
        </section>

        {error ? (
          <p className={styles.error} role="alert">
            {error}
          </p>
        ) : null}
        <footer className={styles.footer}>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? 'Saving…' : 'Save'}
          </button>
        </footer>
      </form>
      {pickerOpen ? (
        <SongPicker
          onClose={closePicker}
          onPick={(picked) => {
            set('song', picked);
            closePicker();
          }}
        />
      ) : null}
    </div>
  );
}

function Field({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className={styles.field}>
      <label className={styles.label} htmlFor={id}>
        {label}
      </label>
      {children}
    </div>
  );
}

function SwitchRow({ label, hint, on, onChange }: { label: string; hint: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className={styles.switchRow}>
      <span className={styles.switchText}>
        <span className={styles.label}>{label}</span>
        <span className={styles.hint}>{hint}</span>
      </span>
      <Switch label={label} on={on} onChange={onChange} />
    </div>
  );
}

/**
 * The picked picture and its local preview. A new pick releases the previous preview address, and
 * leaving the page releases the last one. Once uploaded, the file is forgotten (a retry after a later
 * failure must not upload it again) while the preview stays.
 */
function usePicture() {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<Blob | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const previewRef = useRef<string | null>(null);

  useEffect(
    () => () => {
      if (previewRef.current) URL.revokeObjectURL(previewRef.current);
    },
    [],
  );

  return {
    input,
    file,
    preview,
    choose: () => input.current?.click(),
    picked: (event: { target: HTMLInputElement }) => {
      const chosen = event.target.files?.[0];
      event.target.value = '';
      if (!chosen) return;
      if (previewRef.current) URL.revokeObjectURL(previewRef.current);
      const url = URL.createObjectURL(chosen);
      previewRef.current = url;
      setPreview(url);
      setFile(chosen);
    },
    forgetFile: () => setFile(null),
  };
}

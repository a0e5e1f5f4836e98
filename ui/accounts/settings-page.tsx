import { useId, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { desktopNotificationsAvailable } from '../core/bridge/desktop.ts';
import { errorMessageOf, type SettingsReportKind } from '../core/errors/index.ts';
import { Icon, Switch, type IconName } from '../core/kit/index.ts';
import { PageMeta, PRODUCT_VERSION, PUBLIC_SITE_ORIGIN } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import { useUiPrefs, type HourCycle, type RepeatMode } from '../core/stores/ui-prefs.ts';
import { KeyboardShortcutsList } from '../player/index.ts';
import { deleteAccount } from './account-api.ts';
import { forgotPasswordHref, resetPageState } from './forgot-password-page.tsx';
import { SettingsReportSheet } from './settings-report-sheet.tsx';
import { useOneRun } from '../core/lib/use-one-run.ts';
import styles from './settings-page.module.css';

export const DELETE_FIRST_QUESTION =
  'Delete your account? This permanently removes your Velto account and will be processed within 7 days.';
export const DELETE_SECOND_QUESTION = 'Just checking — delete your account for real?';

/** The settings screen at "/settings", inside the app shell. */
export function SettingsPage() {
  const session = useSession();
  const navigate = useNavigate();
  const email = session.user?.email || null;
  const userId = session.user?.id ?? null;
  const [reportKind, setReportKind] = useState<SettingsReportKind | null>(null);
  // The setters never change; each row subscribes to its one value only.
  const prefs = useUiPrefs.getState();
  const logout = useOneRun();
  const deletion = useOneRun();
  const loggingOut = logout.running;
  const deleting = deletion.running;

  const logOut = () => logout.run(session.logout);

  const removeAccount = () => {
    // The button is disabled while a deletion runs, so the questions are not asked twice.
    if (!window.confirm(DELETE_FIRST_QUESTION)) return;
    if (!window.confirm(DELETE_SECOND_QUESTION)) return;
    void deletion.run(async () => {
      try {
        await deleteAccount();
        await session.logout();
      } catch (failure) {
        window.alert(errorMessageOf(failure) ?? "Couldn't delete account");
      }
    });
  };

  const changePassword = () => {
    navigate(forgotPasswordHref(email ?? ''), { state: resetPageState() });
  };

  return (
    <div className={styles.page}>
      <PageMeta title="Settings · Velto Music" />
      <h1 className={styles.heading}>Settings</h1>

      <Section title="Account">
        <div className={styles.row}>
          <span className={styles.rowText}>
            <span className={styles.rowLabel}>Email</span>
          </span>
          <span className={styles.email}>
            <span className={styles.emailText}>{email ?? '—'}</span>
            <span className={styles.verified}>Verified</span>
          </span>
        </div>
        <ActionRow icon="logout" danger disabled={loggingOut} onClick={() => void logOut()}>
          {loggingOut ? 'Logging out…' : 'Log out'}
        </ActionRow>
        <ActionRow icon="trash" danger disabled={deleting} onClick={removeAccount}>
          {deleting ? 'Deleting…' : 'Delete account'}
        </ActionRow>
        <ActionRow icon="lock" onClick={changePassword} chevron>
          Change Password
        </ActionRow>
      </Section>

      <Section title="Support">
        <ActionRow icon="message-circle" hint="Ideas, compliments, whatever" onClick={() => setReportKind('feedback')} chevron>
          Send feedback
        </ActionRow>
        <ActionRow icon="flag" hint="Something broken? Tell us" onClick={() => setReportKind('issue')} chevron>
          Report an issue
        </ActionRow>
      </Section>

      <Section title="UI">
        <SwitchRow label="Show clock" hint="Top right, next to your profile" field="showClock" set={prefs.setShowClock} />
        <HourCycleRow />
        <SwitchRow label="Lock layout" hint="Disable dragging panel borders" field="layoutLocked" set={prefs.setLayoutLocked} />
        <ActionRow hint="Restore default panel sizes" onClick={prefs.resetLayout}>
          Reset layout
        </ActionRow>
      </Section>

      {desktopNotificationsAvailable() ? (
        <Section title="Notifications">
          <SwitchRow
            label="Message notifications"
            hint="Announce new messages while Velto Music is in the background"
            field="messageNotifications"
            set={prefs.setMessageNotifications}
          />
        </Section>
      ) : null}

      <Section title="Playback">
        <VolumeRow />
        <SwitchRow label="Shuffle Music" hint="Play songs in random order" field="shuffle" set={prefs.setShuffle} />
        <RepeatRow />
        <SwitchRow
          label="Preload Tracks"
          hint="Preload upcoming songs for faster playback. Disabling may improve battery life and data usage."
          field="preloadTracks"
          set={prefs.setPreloadTracks}
        />
        <h3 className={styles.subTitle}>Keyboard shortcuts</h3>
        <div className={`${styles.card} ${styles.shortcuts}`}>
          <KeyboardShortcutsList />
        </div>
      </Section>

      <Section title="Legal">
        <LinkRow href={`${PUBLIC_SITE_ORIGIN}/terms`}>Terms of Service</LinkRow>
        <LinkRow href={`${PUBLIC_SITE_ORIGIN}/privacy`}>Privacy Policy</LinkRow>
      </Section>

      <p className={styles.about}>
        Velto Music {PRODUCT_VERSION}
      </p>
      <p className={styles.footer}>© {new Date().getFullYear()} Velto Music · Made for the underground, by people who dig.</p>

      {reportKind ? <SettingsReportSheet kind={reportKind} userId={userId} onClose={() => setReportKind(null)} /> : null}
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className={styles.section} aria-labelledby={id}>
      <h2 id={id} className={styles.sectionTitle}>
        {title}
      </h2>
      <div className={styles.card}>{children}</div>
    </section>
  );
}

interface ActionRowProps {
  children: ReactNode;
  hint?: string;
  icon?: IconName;
  danger?: boolean;
  disabled?: boolean;
  chevron?: boolean;
  onClick: () => void;
}

function ActionRow({ children, hint, icon, danger, disabled, chevron, onClick }: ActionRowProps) {
  return (
    <button
      type="button"
      className={`${styles.row} ${styles.action}`}
      data-danger={danger || undefined}
      disabled={disabled}
      onClick={onClick}
    >
      {icon ? <Icon name={icon} size={20} className={styles.rowIcon} /> : null}
      <span className={styles.rowText}>
        <span className={styles.rowLabel}>{children}</span>
        {hint ? <span className={styles.rowHint}>{hint}</span> : null}
      </span>
      {chevron ? <Icon name="chevron-right" size={18} className={styles.chevron} /> : null}
    </button>
  );
}

function LinkRow({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a className={`${styles.row} ${styles.action}`} href={href} target="_blank" rel="noreferrer noopener">
      <span className={styles.rowText}>
        <span className={styles.rowLabel}>{children}</span>
      </span>
      <Icon name="external-link" size={18} className={styles.chevron} />
    </a>
  );
}

function PrefRow({ label, hint, children }: { label: string; hint: string; children: ReactNode }) {
  return (
    <div className={styles.row}>
      <span className={styles.rowText}>
        <span className={styles.rowLabel}>{label}</span>
        <span className={styles.rowHint}>{hint}</span>
      </span>
      <span className={styles.control}>{children}</span>
    </div>
  );
}

function Segmented<V extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label: string;
  value: V;
  options: ReadonlyArray<{ value: V; label: string }>;
  onChange: (value: V) => void;
}) {
  return (
    <span className={styles.segmented} role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          className={styles.segment}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </span>
  );
}

// Each preference row subscribes to its one field only.

type SwitchField = 'showClock' | 'layoutLocked' | 'shuffle' | 'preloadTracks' | 'messageNotifications';

function SwitchRow({ label, hint, field, set }: { label: string; hint: string; field: SwitchField; set: (on: boolean) => void }) {
  const on = useUiPrefs((s) => s[field]);
  return (
    <PrefRow label={label} hint={hint}>
      <Switch label={label} on={on} onChange={set} />
    </PrefRow>
  );
}

const HOUR_CYCLES = [
  { value: '12', label: '12-hour' },
  { value: '24', label: '24-hour' },
] as const satisfies ReadonlyArray<{ value: HourCycle; label: string }>;

function HourCycleRow() {
  const cycle = useUiPrefs((s) => s.hourCycle);
  return (
    <PrefRow label="Time format" hint="Uses your local timezone">
      <Segmented<HourCycle> label="Time format" value={cycle} options={HOUR_CYCLES} onChange={useUiPrefs.getState().setHourCycle} />
    </PrefRow>
  );
}

function VolumeRow() {
  const volume = useUiPrefs((s) => s.defaultVolume);
  const percent = `${Math.round(volume * 100)}%`;
  return (
    <PrefRow label="Default Volume" hint="The player's default volume">
      <input
        className={styles.slider}
        type="range"
        min={0}
        max={1}
        step={0.01}
        value={volume}
        aria-label="Default Volume"
        aria-valuetext={percent}
        onChange={(event) => useUiPrefs.getState().setDefaultVolume(Number(event.target.value))}
      />
      <output className={styles.percent}>{percent}</output>
    </PrefRow>
  );
}

const REPEAT_MODES = [
  { value: 'off', label: 'Off' },
  { value: 'all', label: 'All' },
  { value: 'one', label: 'One' },
] as const satisfies ReadonlyArray<{ value: RepeatMode; label: string }>;

function RepeatRow() {
  const repeat = useUiPrefs((s) => s.repeat);
  return (
    <PrefRow label="Repeat Music" hint="Repeat the current song or playlist">
      <Segmented<RepeatMode> label="Repeat Music" value={repeat} options={REPEAT_MODES} onChange={useUiPrefs.getState().setRepeat} />
    </PrefRow>
  );
}


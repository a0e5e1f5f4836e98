import { useCallback, useEffect, useLayoutEffect, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { Link, Navigate, useNavigate } from 'react-router';
import { isApiError } from '../core/api/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { Icon } from '../core/kit/index.ts';
import { focusableIn } from '../core/kit/focus.ts';
import { PageMeta, PUBLIC_SITE_ORIGIN } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import {
  AGE_MESSAGE,
  EMAIL_MESSAGE,
  PASSWORD_MESSAGE,
  defaultDateOfBirth,
  filterUsername,
  formatLocalDate,
  isOldEnough,
  isValidEmail,
  isValidPassword,
  normalizeUsername,
  EMAIL_MAX_LENGTH,
} from './signup-rules.ts';
import { FlowBar } from './flow-bar.tsx';
import { loginHref } from './login-page.tsx';
import { useUsernameCheck, type Availability } from './use-username-check.ts';
import fields from './fields.module.css';
import { TextField } from './text-field.tsx';
import styles from './signup-page.module.css';
import { paths } from '../core/meta/paths.ts';

export const STEPS = ['emailPassword', 'dateOfBirth', 'username', 'role', 'avatar', 'terms', 'creating'] as const;
export type Step = (typeof STEPS)[number];
const QUESTION_STEPS = 6;

export type Role = 'user' | 'artist' | 'producer' | 'dj';

export const ROLES: ReadonlyArray<{ value: Role; label: string; subtitle: string }> = [
  { value: 'user', label: 'User', subtitle: 'Listen, post, and make playlists' },
  { value: 'artist', label: 'Artist', subtitle: 'Share your own music' },
  { value: 'producer', label: 'Producer', subtitle: 'Create, produce, and collaborate' },
  { value: 'dj', label: 'DJ', subtitle: 'Curate tracks, mixes, and sets' },
];

export const STATUS_LINES = ['Setting up your profile', 'Tuning your feed', 'Welcome to Velto'] as const;
export const STATUS_STEP_MS = 900;
const CREATE_FAILED = 'Couldnt create your account — try again';
/** The service's code for an email address that already has an account. */
const EMAIL_TAKEN = 'EMAIL_TAKEN';

interface Wizard {
  step: Step;
  email: string;
  password: string;
  showPassword: boolean;
  dateOfBirth: string;
  username: string;
  role: Role;
  photo: File | null;
  photoPreview: string | null;
  agreed: boolean;
  error: string | null;
  /** The service's code for the failure of the creating step ("EMAIL_TAKEN" offers to log in). */
  errorCode: string | null;
  statusIndex: number;
}

function initialWizard(): Wizard {
  return {
    step: 'emailPassword',
    email: '',
    password: '',
    showPassword: false,
    dateOfBirth: defaultDateOfBirth(),
    username: '',
    role: 'user',
    photo: null,
    photoPreview: null,
    agreed: false,
    error: null,
    errorCode: null,
    statusIndex: 0,
  };
}

function nextStep(step: Step): Step {
  return STEPS[Math.min(STEPS.indexOf(step) + 1, STEPS.length - 1)]!;
}

function releasePreview(url: string | null): void {
  if (url) URL.revokeObjectURL(url);
}

/** The seven-step sign-up wizard at "/signup". */
export function SignupPage() {
  const session = useSession();
  const navigate = useNavigate();
  const [wizard, setWizard] = useState<Wizard>(initialWizard);
  const update = useCallback((patch: Partial<Wizard>) => setWizard((current) => ({ ...current, ...patch })), []);
  const { availability, check } = useUsernameCheck();
  const stepRef = useRef<HTMLDivElement>(null);
  const [attempt, setAttempt] = useState(0);

  // The wizard's values as the creating step reads them when its timers fire.
  const latest = useRef(wizard);
  useLayoutEffect(() => {
    latest.current = wizard;
  });

  // Local preview addresses are released when replaced (below) and when the wizard goes.
  useEffect(() => () => releasePreview(latest.current.photoPreview), []);

  const { step } = wizard;

  // Each step starts with its first field focused (or its marked control).
  useEffect(() => {
    const container = stepRef.current;
    if (!container) return;
    const target = container.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(container)[0] ?? container;
    target.focus();
  }, [step]);

  // The creating step: three status lines 900 ms apart, then the account request.
  useEffect(() => {
    if (step !== 'creating') return;
    let live = true;
    const timers = [
      window.setTimeout(() => update({ statusIndex: 1 }), STATUS_STEP_MS),
      window.setTimeout(() => {
        update({ statusIndex: 2 });
        const values = latest.current;
        void (async () => {
          try {
            await session.signup(
              {
                email: values.email.trim(),
                password: values.password,
                username: normalizeUsername(values.username),
                profileType: values.role,
                choseAvatar: values.photo !== null,
              },
              values.photo,
            );
            if (live) navigate(paths.home, { replace: true });
          } catch (failure) {
            if (live) update({ error: errorText(failure, CREATE_FAILED), errorCode: isApiError(failure) ? (failure.code ?? null) : null });
          }
        })();
      }, STATUS_STEP_MS * 2),
    ];
    return () => {
      live = false;
      timers.forEach((timer) => window.clearTimeout(timer));
    };
    // `session.signup` and `navigate` keep their identity; the step and the attempt start a run.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step, attempt]);

  if (session.status === 'signedIn' && step !== 'creating') return <Navigate to={paths.home} replace />;

  const goBack = () => {
    const index = STEPS.indexOf(step);
    if (index <= 0) navigate(paths.landing);
    else update({ step: STEPS[index - 1]! });
  };

  const forward = () => {
    if (step === 'username') update({ username: normalizeUsername(wizard.username), step: nextStep(step) });
    else if (step === 'terms') {
      update({ error: null, statusIndex: 0, step: 'creating' });
      setAttempt((n) => n + 1);
    } else update({ step: nextStep(step) });
  };

  const creating = step === 'creating';
  const progressStep = creating ? QUESTION_STEPS : STEPS.indexOf(step) + 1;

  return (
    <div className={styles.page}>
      <PageMeta title="Sign up · Velto Music" />
      <FlowBar onBack={creating ? undefined : goBack} cancelTo={creating ? undefined : '/'}>
        <div
          className={styles.progress}
          role="progressbar"
          aria-label="Sign-up progress"
          aria-valuemin={0}
          aria-valuemax={QUESTION_STEPS}
          aria-valuenow={progressStep}
        >
          <div className={styles.fill} data-progress={progressStep} />
        </div>
      </FlowBar>
      <main className={styles.column}>
        <div key={step} ref={stepRef} className={styles.step} tabIndex={-1}>
          <StepView wizard={wizard} update={update} availability={availability} check={check} forward={forward} />
        </div>
      </main>
    </div>
  );
}

interface StepViewProps {
  wizard: Wizard;
  update: (patch: Partial<Wizard>) => void;
  availability: Availability;
  check: (username: string) => void;
  forward: () => void;
}

function StepView(props: StepViewProps) {
  switch (props.wizard.step) {
    case 'emailPassword':
      return <EmailPasswordStep {...props} />;
    case 'dateOfBirth':
      return <DateOfBirthStep {...props} />;
    case 'username':
      return <UsernameStep {...props} />;
    case 'role':
      return <RoleStep {...props} />;
    case 'avatar':
      return <AvatarStep {...props} />;
    case 'terms':
      return <TermsStep {...props} />;
    case 'creating':
      return <CreatingStep {...props} />;
  }
}

interface StepFormProps {
  title: string;
  line: string;
  /** Whether the primary action may run; Enter and the button both respect it. */
  ready: boolean;
  onSubmit: () => void;
  /** Focus target when Enter is pressed too early. */
  onNotReady?: () => void;
  /** The step's buttons; by default a "Continue" button that waits for `ready`. */
  action?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
}

/** Heading, line and a form whose Enter key does what the primary button does. */
function StepForm({ title, line, ready, onSubmit, onNotReady, action, children, footer }: StepFormProps) {
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (ready) onSubmit();
    else onNotReady?.();
  };
  // Enter on a radio button or checkbox submits as it does in a text field.
  const enterSubmits = (event: KeyboardEvent<HTMLFormElement>) => {
    const target = event.target;
    if (event.key !== 'Enter' || !(target instanceof HTMLInputElement)) return;
    if (target.type === 'radio' || target.type === 'checkbox') {
      event.preventDefault();
      event.currentTarget.requestSubmit();
    }
  };
  return (
    <form className={styles.form} onSubmit={submit} onKeyDown={enterSubmits} noValidate>
      <div className={styles.intro}>
        <h1 className={styles.title}>{title}</h1>
        <p className={styles.line}>{line}</p>
      </div>
      <div className={styles.content}>{children}</div>
      <div className={styles.actions}>
        {action ?? (
          <button type="submit" className="btn btn-primary" disabled={!ready}>
            Continue
          </button>
        )}
      </div>
      {footer}
    </form>
  );
}

function EmailPasswordStep({ wizard, update, forward }: StepViewProps) {
  const emailRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const emailOk = isValidEmail(wizard.email);
  const passwordOk = isValidPassword(wizard.password);
  const showEmailMessage = wizard.email !== '' && !emailOk;
  const showPasswordMessage = wizard.password !== '' && !passwordOk;
  return (
    <StepForm
      title="Let's get you in"
      line="Create your account with email and a secure password."
      ready={emailOk && passwordOk}
      onSubmit={forward}
      onNotReady={() => (emailOk ? passwordRef : emailRef).current?.focus()}
      footer={
        <p className={styles.below}>
          Already have an account?{' '}
          <Link to={paths.login} className={fields.inlineLink}>
            Log in
          </Link>
        </p>
      }
    >
      <TextField
        id="signup-email"
        label="Email"
        inputRef={emailRef}
        type="email"
        autoComplete="email"
        maxLength={EMAIL_MAX_LENGTH}
        placeholder="you@example.com"
        value={wizard.email}
        aria-invalid={showEmailMessage || undefined}
        aria-describedby={showEmailMessage ? 'signup-email-message' : undefined}
        onChange={(event) => update({ email: event.target.value })}
      />
      <div className={fields.field}>
        <label className={fields.label} htmlFor="signup-password">
          Password
        </label>
        <div className={fields.withButton}>
          <input
            ref={passwordRef}
            id="signup-password"
            className={fields.input}
            type={wizard.showPassword ? 'text' : 'password'}
            autoComplete="new-password"
            placeholder="••••••••"
            value={wizard.password}
            aria-invalid={showPasswordMessage || undefined}
            aria-describedby={showPasswordMessage ? 'signup-password-message' : undefined}
            onChange={(event) => update({ password: event.target.value })}
          />
          <button
            type="button"
            className={fields.inlineButton}
            aria-label={wizard.showPassword ? 'Hide password' : 'Show password'}
            onClick={() => update({ showPassword: !wizard.showPassword })}
          >
            <Icon name={wizard.showPassword ? 'eye-off' : 'eye'} size={20} />
          </button>
        </div>
      </div>
      {showPasswordMessage ? (
        <p id="signup-password-message" className={fields.error}>
          {PASSWORD_MESSAGE}
        </p>
      ) : null}
      {showEmailMessage ? (
        <p id="signup-email-message" className={fields.error}>
          {EMAIL_MESSAGE}
        </p>
      ) : null}
    </StepForm>
  );
}

function DateOfBirthStep({ wizard, update, forward }: StepViewProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const ok = isOldEnough(wizard.dateOfBirth);
  return (
    <StepForm
      title="When were you born?"
      line="We only use this to confirm you're old enough to use Velto."
      ready={ok}
      onSubmit={forward}
      onNotReady={() => inputRef.current?.focus()}
    >
      <TextField
        id="signup-dob"
        label="Date of birth"
        inputRef={inputRef}
        type="date"
        max={formatLocalDate(new Date())}
        value={wizard.dateOfBirth}
        aria-invalid={!ok || undefined}
        aria-describedby={ok ? undefined : 'signup-dob-message'}
        onChange={(event) => update({ dateOfBirth: event.target.value })}
      />
      {ok ? null : (
        <p id="signup-dob-message" className={fields.error}>
          {AGE_MESSAGE}
        </p>
      )}
    </StepForm>
  );
}

function availabilityLine(availability: Availability): { text: string; tone: 'muted' | 'good' | 'bad' } | null {
  switch (availability.kind) {
    case 'idle':
      return null;
    case 'checking':
      return { text: 'Checking…', tone: 'muted' };
    case 'available':
      return { text: 'Available', tone: 'good' };
    case 'taken':
      return { text: 'Taken', tone: 'bad' };
    case 'invalid':
      return { text: availability.message, tone: 'bad' };
  }
}

function UsernameStep({ wizard, update, availability, check, forward }: StepViewProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const ok = availability.kind === 'available';
  const line = availabilityLine(availability);
  return (
    <StepForm
      title="Choose your username"
      line="This is how people will find you on Velto."
      ready={ok}
      onSubmit={forward}
      onNotReady={() => inputRef.current?.focus()}
    >
      <div className={fields.field}>
        <label className={fields.label} htmlFor="signup-username">
          Username
        </label>
        <input
          ref={inputRef}
          id="signup-username"
          className={fields.input}
          type="text"
          autoCapitalize="none"
          autoCorrect="off"
          spellCheck={false}
          autoComplete="username"
          placeholder="username"
          value={wizard.username}
          aria-invalid={line?.tone === 'bad' || undefined}
          aria-describedby="signup-username-status"
          onChange={(event) => {
            const username = filterUsername(event.target.value);
            if (username === wizard.username) return;
            update({ username });
            check(username);
          }}
        />
      </div>
      <p className={styles.handle}>@{wizard.username || 'username'}</p>
      <p id="signup-username-status" className={styles.availability} data-tone={line?.tone} aria-live="polite">
        {line?.text}
      </p>
    </StepForm>
  );
}

function RoleStep({ wizard, update, forward }: StepViewProps) {
  return (
    <StepForm
      title="How will you use Velto?"
      line="Pick your primary role. You can change this later, but not often."
      ready
      onSubmit={forward}
    >
      <fieldset className={styles.roles}>
        <legend className="visually-hidden">Role</legend>
        {ROLES.map((role) => {
          const chosen = wizard.role === role.value;
          return (
            <label key={role.value} className={styles.role} data-chosen={chosen || undefined}>
              <input
                className={styles.roleInput}
                type="radio"
                name="role"
                value={role.value}
                checked={chosen}
                data-autofocus={chosen || undefined}
                onChange={() => update({ role: role.value })}
              />
              <span className={styles.roleText}>
                <span className={styles.roleLabel}>{role.label}</span>
                <span className={styles.roleSubtitle}>{role.subtitle}</span>
              </span>
              <span className={styles.roleCheck} aria-hidden="true">
                {chosen ? <Icon name="check" size={16} stroke={3} /> : null}
              </span>
            </label>
          );
        })}
      </fieldset>
    </StepForm>
  );
}

function AvatarStep({ wizard, update, forward }: StepViewProps) {
  const fileRef = useRef<HTMLInputElement>(null);
  const chosen = wizard.photo !== null;

  const pick = (file: File | undefined) => {
    if (!file) return;
    releasePreview(wizard.photoPreview);
    update({ photo: file, photoPreview: URL.createObjectURL(file) });
  };

  const skip = () => {
    releasePreview(wizard.photoPreview);
    update({ photo: null, photoPreview: null, step: 'terms' });
  };

  return (
    <StepForm
      title="Add a profile photo"
      line="Optional — you can always add one later."
      ready={chosen}
      onSubmit={forward}
      action={
        <>
          {chosen ? (
            <button type="submit" className="btn btn-primary">
              Continue
            </button>
          ) : null}
          <button type="button" className="btn btn-text" onClick={skip}>
            Skip for now
          </button>
        </>
      }
    >
      <div className={styles.avatarBlock}>
        <div className={styles.avatar}>
          {wizard.photoPreview ? (
            <img className={styles.avatarImage} src={wizard.photoPreview} alt="Chosen profile photo" />
          ) : (
            <Icon name="user" size={56} stroke={1.5} />
          )}
        </div>
        <input
          ref={fileRef}
          className={styles.file}
          type="file"
          accept="image/*"
          aria-label="Profile photo"
          tabIndex={-1}
          onChange={(event) => {
            pick(event.target.files?.[0]);
            event.target.value = '';
          }}
        />
        <button type="button" className="btn btn-ghost" data-autofocus onClick={() => fileRef.current?.click()}>
          <Icon name="photo" size={18} />
          Choose photo
        </button>
      </div>
    </StepForm>
  );
}

function TermsStep({ wizard, update, forward }: StepViewProps) {
  return (
    <StepForm
      title="Almost done"
      line="Review and agree to continue."
      ready={wizard.agreed}
      onSubmit={forward}
      action={
        <button type="submit" className="btn btn-primary" disabled={!wizard.agreed}>
          Create account
        </button>
      }
    >
      <p className={styles.terms}>
        By creating an account, you agree to Velto Music's Terms of Service and Privacy Policy.
      </p>
      <label className={styles.agree}>
        <input
          className={styles.checkbox}
          type="checkbox"
          checked={wizard.agreed}
          onChange={(event) => update({ agreed: event.target.checked })}
        />
        <span>I agree to the Terms and Privacy Policy</span>
      </label>
      <p className={styles.legal}>
        <a href={`${PUBLIC_SITE_ORIGIN}/terms`} target="_blank" rel="noreferrer noopener" className={fields.inlineLink}>
          Terms of Service
        </a>
        <span aria-hidden="true">·</span>
        <a href={`${PUBLIC_SITE_ORIGIN}/privacy`} target="_blank" rel="noreferrer noopener" className={fields.inlineLink}>
          Privacy Policy
        </a>
      </p>
    </StepForm>
  );
}

function CreatingStep({ wizard, update }: StepViewProps) {
  const errorRef = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (wizard.error) errorRef.current?.focus();
  }, [wizard.error]);
  if (!wizard.error) {
    return (
      <div className={styles.creating}>
        <div className={fields.spinner} aria-hidden="true" />
        <p className={styles.status} role="status" key={wizard.statusIndex}>
          {STATUS_LINES[wizard.statusIndex]}
        </p>
      </div>
    );
  }
  // The account was not made: say so, and for an address that already has an account offer to log in with it.
  const emailTaken = wizard.errorCode === EMAIL_TAKEN;
  return (
    <div className={styles.creating}>
      <span className={styles.failedBadge} aria-hidden="true">
        <Icon name="alert-circle" size={28} />
      </span>
      <h1 className={styles.status}>{emailTaken ? 'You already have an account' : 'Account not created'}</h1>
      <p ref={errorRef} className={fields.error} role="alert" tabIndex={-1}>
        {wizard.error}
      </p>
      {emailTaken ? (
        <div className={styles.failedActions}>
          <Link className="btn btn-primary" to={loginHref(wizard.email)}>
            Log in
          </Link>
          <button type="button" className="btn btn-ghost" onClick={() => update({ error: null, errorCode: null, step: 'emailPassword' })}>
            Use another email
          </button>
        </div>
      ) : (
        <button type="button" className="btn btn-primary" onClick={() => update({ error: null, errorCode: null, step: 'terms' })}>
          Try again
        </button>
      )}
    </div>
  );
}

import { useState, type FormEvent } from 'react';
import { Link, Navigate, useLocation, useNavigate, useSearchParams } from 'react-router';
import { errorText } from '../core/lib/store-data.ts';
import { PageMeta } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import { sendPasswordReset } from './account-api.ts';
import { FlowBar } from './flow-bar.tsx';
import { FlowActions, FlowHero, FlowPage, flowStyles } from './flow-page.tsx';
import { EMAIL_MESSAGE, isValidEmail } from './signup-rules.ts';
import { useOneRun } from '../core/lib/use-one-run.ts';
import fields from './fields.module.css';
import { paths } from '../core/meta/paths.ts';

/** History state that the settings screen puts on its "Change Password" navigation. */
export interface ResetPageState {
  fromSettings?: boolean;
}

export function resetPageState(): ResetPageState {
  return { fromSettings: true };
}

/** "/forgot-password", carrying the typed address when there is one. */
export function forgotPasswordHref(email: string): string {
  const trimmed = email.trim();
  return trimmed ? `/forgot-password?email=${encodeURIComponent(trimmed)}` : paths.forgotPassword;
}

/**
 * The password reset page at "/forgot-password": asks the service to mail a reset link. A signed-in
 * person is sent home, unless they came from their settings to change their password.
 */
export function ForgotPasswordPage() {
  const session = useSession();
  const navigate = useNavigate();
  const location = useLocation();
  const [params] = useSearchParams();
  const fromSettings = (location.state as ResetPageState | null)?.fromSettings === true;
  const [initialEmail] = useState(() => (params.get('email') ?? '').trim());
  const [email, setEmail] = useState(initialEmail);
  const [phase, setPhase] = useState<'enterEmail' | 'success'>('enterEmail');
  const [error, setError] = useState<string | null>(null);
  const { running: sending, run } = useOneRun();

  if (session.status === 'signedIn' && !fromSettings) return <Navigate to={paths.home} replace />;

  const leaveTo = fromSettings ? paths.settings : paths.login;
  const valid = isValidEmail(email);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!valid) return;
    void run(async () => {
      setError(null);
      try {
        await sendPasswordReset(email.trim());
        setPhase('success');
      } catch (failure) {
        setError(errorText(failure, 'Couldnt send reset link — try again'));
      }
    });
  };

  const enterEmail = phase === 'enterEmail';

  return (
    <FlowPage
      badge="Password reset"
      top={<FlowBar onBack={enterEmail ? () => navigate(leaveTo) : undefined} cancelTo={enterEmail ? leaveTo : undefined} />}
      contentKey={phase}
    >
      <PageMeta title="Reset password · Velto Music" />
      {enterEmail ? (
        <form className={flowStyles.stack} onSubmit={submit} noValidate>
          <FlowHero
            icon="lock"
            title="Reset your password"
            text="Enter the email for your account and we'll send you a link to choose a new password."
          />
          <div className={fields.field}>
            <label className="visually-hidden" htmlFor="reset-email">
              Email
            </label>
            <input
              id="reset-email"
              className={fields.input}
              type="email"
              placeholder="Email"
              autoCapitalize="none"
              autoCorrect="off"
              autoComplete="email"
              value={email}
              autoFocus={initialEmail === ''}
              aria-invalid={(email !== '' && !valid) || undefined}
              aria-describedby={email !== '' && !valid ? 'reset-email-message' : undefined}
              onChange={(event) => setEmail(event.target.value)}
            />
          </div>
          {email !== '' && !valid ? (
            <p id="reset-email-message" className={flowStyles.error}>
              {EMAIL_MESSAGE}
            </p>
          ) : null}
          {error ? (
            <p className={flowStyles.error} role="alert">
              {error}
            </p>
          ) : null}
          <FlowActions>
            <button type="submit" className="btn btn-primary" disabled={!valid || sending}>
              {sending ? 'Sending…' : 'Send reset link'}
            </button>
          </FlowActions>
        </form>
      ) : (
        <>
          <FlowHero
            icon="mail-opened"
            title="Check your email"
            text={`If an account exists for ${email.trim()}, you'll get a reset link shortly. Open it in your browser to set a new password.`}
          />
          <FlowActions>
            <Link to={leaveTo} className="btn btn-primary">
              {fromSettings ? 'Back to settings' : 'Back to log in'}
            </Link>
          </FlowActions>
        </>
      )}
    </FlowPage>
  );
}

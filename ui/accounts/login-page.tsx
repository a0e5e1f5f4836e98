import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, Navigate, useNavigate, useSearchParams } from 'react-router';
import { errorText } from '../core/lib/store-data.ts';
import { BrandMark, PageMeta } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import { forgotPasswordHref } from './forgot-password-page.tsx';
import { useOneRun } from '../core/lib/use-one-run.ts';
import { EMAIL_MAX_LENGTH } from './signup-rules.ts';
import fields from './fields.module.css';
import { TextField } from './text-field.tsx';
import styles from './login-page.module.css';
import { paths } from '../core/meta/paths.ts';

export const LOGIN_FAILED = 'Couldnt log you in — try again';

/** "/login", with the email field filled in when an address is given. */
export function loginHref(email: string): string {
  const trimmed = email.trim();
  return trimmed ? `${paths.login}?email=${encodeURIComponent(trimmed)}` : paths.login;
}

/** The log-in page at "/login"; "?email=" fills the email field, and the password field then takes the focus. */
export function LoginPage() {
  const session = useSession();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [givenEmail] = useState(() => (params.get('email') ?? '').trim());
  const [email, setEmail] = useState(givenEmail);
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const { running: submitting, run } = useOneRun();
  const errorRef = useRef<HTMLParagraphElement>(null);

  // The button was disabled under the focus during the call; a failure hands the focus to its message.
  useEffect(() => {
    if (error) errorRef.current?.focus();
  }, [error]);

  if (session.status === 'signedIn' && !submitting) return <Navigate to={paths.home} replace />;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void run(async () => {
      setError(null);
      try {
        await session.login({ email: email.trim(), password });
        navigate(paths.home, { replace: true });
      } catch (failure) {
        setError(errorText(failure, LOGIN_FAILED));
      }
    });
  };

  return (
    <div className={styles.page}>
      <PageMeta title="Log in · Velto Music" />
      <header className={styles.header}>
        <BrandMark to={paths.landing} />
        <Link to={paths.landing} className="btn btn-ghost">
          Back
        </Link>
      </header>
      <main className={styles.main}>
        <div className={styles.card}>
          <div className={styles.intro}>
            <p className={styles.kicker}>Welcome back</p>
            <h1 className={styles.title}>Log in to Velto</h1>
          </div>
          <form className={styles.form} onSubmit={submit}>
            <TextField
              id="login-email"
              label="Email"
              type="email"
              name="email"
              required
              autoComplete="email"
              maxLength={EMAIL_MAX_LENGTH}
              placeholder="you@example.com"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
              autoFocus={!givenEmail}
            />
            <TextField
              id="login-password"
              label="Password"
              type="password"
              name="password"
              required
              minLength={8}
              autoComplete="current-password"
              placeholder="••••••••"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              autoFocus={!!givenEmail}
            />
            {error ? (
              <p ref={errorRef} className={fields.error} role="alert" tabIndex={-1}>
                {error}
              </p>
            ) : null}
            <button type="submit" className={`btn btn-primary ${fields.full}`} disabled={submitting}>
              {submitting ? 'Logging in…' : 'Log in'}
            </button>
            {/* After the button, so Tab goes email, password, "Log in". */}
            <Link to={forgotPasswordHref(email)} className={`${fields.smallLink} ${styles.forgot}`}>
              Forgot password?
            </Link>
          </form>
        </div>
        <p className={styles.below}>
          New here?{' '}
          <Link to={paths.signup} className={fields.inlineLink}>
            Create an account
          </Link>
          .
        </p>
      </main>
    </div>
  );
}

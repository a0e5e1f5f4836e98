import { useEffect, useRef, useState, type FormEvent } from 'react';
import { isApiError } from '../core/api/index.ts';
import { Icon } from '../core/kit/index.ts';
import { errorText } from '../core/lib/store-data.ts';
import { PageMeta } from '../core/meta/index.ts';
import { useSession } from '../core/session/session.tsx';
import { confirmVerificationCode, sendVerificationCode } from './account-api.ts';
import { FlowActions, FlowHero, FlowPage, flowStyles } from './flow-page.tsx';
import { useOneRun } from '../core/lib/use-one-run.ts';
import fields from './fields.module.css';
import styles from './verify-email-page.module.css';

export const CODE_LENGTH = 6;
export const DEFAULT_COOLDOWN_SECONDS = 45;
const SHAKE_MS = 420;
const SUCCESS_DELAY_MS = 1000;

type Phase = 'prompt' | 'enterCode' | 'success';

/** Only the digits of what was typed or pasted, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, CODE_LENGTH);
}

function timeOfDay(date: Date): string {
  return date.toLocaleTimeString([], { hour: 'numeric', minute: '2-digit' });
}

function confirmFailureText(failure: unknown): { text: string; resendNow: boolean } {
  const code = isApiError(failure) ? failure.code : undefined;
  switch (code) {
    case 'EMAIL_VERIFY_INVALID_CODE':
      return { text: errorText(failure, 'Invalid code. Try again.'), resendNow: false };
    case 'EMAIL_VERIFY_TOO_MANY_ATTEMPTS':
      return { text: 'Too many attempts. Request a new code.', resendNow: true };
    case 'EMAIL_VERIFY_CODE_EXPIRED':
      return { text: 'That code expired. Request a new one.', resendNow: true };
    default:
      return { text: errorText(failure, 'Couldnt verify that code'), resendNow: false };
  }
}

/**
 * Shown by the boot gate instead of every signed-in screen while the address is unverified: mails a
 * six-digit code and takes it back.
 */
export function VerifyEmailPage() {
  const session = useSession();
  const email = session.user?.email || null;
  const [phase, setPhase] = useState<Phase>('prompt');
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [cooldown, setCooldown] = useState(0);
  const [expiresAt, setExpiresAt] = useState<string | null>(null);
  const [shaking, setShaking] = useState(false);
  // Bumped whenever the code field should take the focus again.
  const [focusRequest, setFocusRequest] = useState(0);

  const send = useOneRun();
  const verify = useOneRun();
  const sending = send.running;
  const verifying = verify.running;
  const shakeTimer = useRef<number | undefined>(undefined);
  const codeRef = useRef<HTMLInputElement>(null);

  useEffect(() => () => window.clearTimeout(shakeTimer.current), []);

  useEffect(() => {
    if (phase === 'enterCode') codeRef.current?.focus();
  }, [phase, focusRequest]);

  // One tick a second while a countdown runs; it stops itself at 0.
  const counting = cooldown > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = window.setInterval(() => setCooldown((left) => Math.max(0, left - 1)), 1000);
    return () => window.clearInterval(timer);
  }, [counting]);

  // One second after a success the session learns of it; the boot gate then shows the app.
  const { markEmailVerified, refresh } = session;
  useEffect(() => {
    if (phase !== 'success') return;
    const timer = window.setTimeout(() => {
      markEmailVerified();
      void refresh();
    }, SUCCESS_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [phase, markEmailVerified, refresh]);

  const sendCode = () =>
    send.run(async () => {
      setError(null);
      try {
        const sent = await sendVerificationCode();
        if (!send.mounted()) return;
        if (sent.alreadyVerified) {
          await refresh();
          if (send.mounted()) setError('Couldnt confirm verification status. Try again.');
        } else {
          setExpiresAt(sent.expiresAt ? timeOfDay(sent.expiresAt) : null);
          setCooldown(sent.cooldownSeconds ?? DEFAULT_COOLDOWN_SECONDS);
          setCode('');
          setError(null);
          setPhase('enterCode');
          setFocusRequest((n) => n + 1);
        }
      } catch (failure) {
        if (!send.mounted()) return;
        setError(errorText(failure, 'Couldnt send code — try again'));
        if (isApiError(failure) && failure.code === 'EMAIL_VERIFY_COOLDOWN') {
          setPhase('enterCode');
          setCooldown((left) => (left > 0 ? left : DEFAULT_COOLDOWN_SECONDS));
        }
      }
    });

  const failed = () => {
    setShaking(true);
    window.clearTimeout(shakeTimer.current);
    shakeTimer.current = window.setTimeout(() => setShaking(false), SHAKE_MS);
    setCode('');
    setFocusRequest((n) => n + 1);
  };

  const submitCode = async () => {
    if (code.length !== CODE_LENGTH) return;
    await verify.run(async () => {
      setError(null);
      try {
        const verified = await confirmVerificationCode(code);
        if (!verify.mounted()) return;
        if (verified) {
          setPhase('success');
        } else {
          setError('Could not verify that code. Try again.');
          failed();
        }
      } catch (failure) {
        if (!verify.mounted()) return;
        const { text, resendNow } = confirmFailureText(failure);
        setError(text);
        if (resendNow) setCooldown(0);
        failed();
      }
    });
  };

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void submitCode();
  };

  const errorLine = error ? (
    <p className={flowStyles.error} role="alert">
      {error}
    </p>
  ) : null;

  return (
    <FlowPage badge="Email verification" contentKey={phase}>
      <PageMeta title="Verify email · Velto Music" />
      {phase === 'prompt' ? (
        <>
          <FlowHero
            icon="mail"
            title="Verify your email"
            text="Confirm your email to keep listening, posting, and using the rest of Velto."
          />
          {email ? (
            <div className={styles.address}>
              <Icon name="at" size={20} />
              <span className={styles.addressText}>{email}</span>
            </div>
          ) : null}
          {errorLine}
          <FlowActions>
            <button type="button" className="btn btn-primary" disabled={sending} onClick={() => void sendCode()}>
              {sending ? 'Sending…' : 'Send verification code'}
            </button>
            <button type="button" className="btn btn-text" onClick={() => void session.logout()}>
              Log out
            </button>
          </FlowActions>
        </>
      ) : null}
      {phase === 'enterCode' ? (
        <form className={styles.form} onSubmit={onSubmit}>
          <FlowHero
            icon="numbers"
            title="Check your email"
            text={`Code sent to ${email ?? 'your email'}. Enter the 6-digit code below.`}
          />
          <div className={styles.panel} data-shaking={shaking || undefined}>
            <div className={styles.boxes} aria-hidden="true">
              {Array.from({ length: CODE_LENGTH }, (_, index) => (
                <span key={index} className={styles.box} data-next={(!verifying && index === code.length) || undefined}>
                  {code[index] ?? ''}
                </span>
              ))}
            </div>
            <input
              ref={codeRef}
              className={styles.codeInput}
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              aria-label="Verification code"
              value={code}
              onChange={(event) => {
                setCode(codeDigits(event.target.value));
                if (error) setError(null);
              }}
            />
          </div>
          <div className={styles.meta}>
            {verifying ? <span className={fields.spinner} role="status" aria-label="Verifying" /> : null}
            {expiresAt ? <span>Expires {expiresAt}</span> : null}
          </div>
          {errorLine}
          <FlowActions>
            <button type="submit" className="btn btn-primary" disabled={code.length !== CODE_LENGTH || verifying}>
              {verifying ? 'Verifying…' : 'Submit'}
            </button>
            <button
              type="button"
              className="btn btn-text"
              disabled={sending || cooldown > 0}
              onClick={() => void sendCode()}
            >
              {sending ? 'Sending…' : cooldown > 0 ? `Resend code in ${cooldown}s` : 'Resend code'}
            </button>
            <button
              type="button"
              className="btn btn-text"
              onClick={() => {
                setPhase('prompt');
                setCode('');
                setError(null);
              }}
            >
              Back
            </button>
          </FlowActions>
        </form>
      ) : null}
      {phase === 'success' ? (
        <div className={styles.success} role="status">
          <span className={styles.ring} aria-hidden="true">
            <Icon name="check" size={44} stroke={2.5} />
          </span>
          <h1 className={styles.successTitle}>Email verified</h1>
          <p className={styles.successText}>Redirecting…</p>
        </div>
      ) : null}
    </FlowPage>
  );
}

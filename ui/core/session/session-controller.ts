import { endpoints, isUnreachable, logout as apiLogout, request } from '../api/index.ts';
import { createGeneration } from '../lib/generation.ts';
import { textOrNull } from '../lib/fields.ts';
import { uploadSignupAvatar, type UploadDescriptor } from '../uploads/index.ts';
import { announceSignedIn, resetAccountStores } from './account-stores.ts';

/**
 * "unreachable": the service could not be asked (no answer, or a gateway's answer without the
 * service's envelope). Nobody is signed out for it: the cookies and the stores stay as they were.
 */
export type SessionStatus = 'loading' | 'signedIn' | 'signedOut' | 'unreachable';

/** The `user` of the `/session` answer, kept as it came. */
export interface SessionUser {
  id: string;
  email: string;
  avatarUrl?: string | null;
  [field: string]: unknown;
}

export interface SessionState {
  status: SessionStatus;
  user: SessionUser | null;
  emailVerified: boolean;
}

export interface Credentials {
  email: string;
  password: string;
}

export interface SignupFields {
  email: string;
  password: string;
  username: string;
  profileType: string;
  choseAvatar: boolean;
}

export interface SessionOperations {
  refresh(): Promise<void>;
  login(credentials: Credentials): Promise<void>;
  signup(fields: SignupFields, avatar?: Blob | null): Promise<void>;
  logout(): Promise<void>;
  markEmailVerified(): void;
}

export interface SessionController extends SessionOperations {
  getState(): SessionState;
  subscribe(listener: () => void): () => void;
  /** Runs the first `refresh`, once per controller. */
  start(): void;
  /** The email-not-verified hook: flips `emailVerified` off and keeps the status. */
  markEmailUnverified(): void;
}

export const INITIAL_SESSION: SessionState = { status: 'loading', user: null, emailVerified: false };

interface SessionAnswer {
  user?: unknown;
  emailVerified?: unknown;
}

/**
 * The answer's user, kept as it came except for the fields the screens draw: `email` is text (empty
 * when it is anything else) and `avatarUrl` text or null. Without a text id there is nobody.
 */
export function readUser(answer: SessionAnswer | null): SessionUser | null {
  const user = answer?.user;
  if (typeof user !== 'object' || user === null || Array.isArray(user)) return null;
  const fields = user as Record<string, unknown>;
  if (typeof fields.id !== 'string' || fields.id === '') return null;
  return { ...fields, id: fields.id, email: textOrNull(fields.email) ?? '', avatarUrl: textOrNull(fields.avatarUrl) || null };
}

export function createSessionController(): SessionController {
  let state: SessionState = INITIAL_SESSION;
  let started = false;
  // Bumped by logout: a session check that began before it must not sign the old user back in.
  const generation = createGeneration();
  const listeners = new Set<() => void>();

  const setState = (patch: Partial<SessionState>) => {
    const next = { ...state, ...patch };
    if (next.status === state.status && next.user === state.user && next.emailVerified === state.emailVerified) return;
    state = next;
    listeners.forEach((listener) => listener());
  };

  const signOutLocally = () => {
    resetAccountStores();
    setState({ status: 'signedOut', user: null, emailVerified: false });
  };

  const refresh = async (): Promise<void> => {
    const token = generation.current();
    let user: SessionUser | null = null;
    let emailVerified = false;
    let unreachable = false;
    try {
      const answer = await request<SessionAnswer | null>(endpoints.session);
      user = readUser(answer);
      emailVerified = answer?.emailVerified === true;
    } catch (error) {
      user = null;
      unreachable = isUnreachable(error);
    }
    if (!generation.isCurrent(token)) return;
    if (unreachable) {
      // A signed-in run carries on (its screens show their own failures); a start waits for the service.
      if (state.status !== 'signedIn') setState({ status: 'unreachable' });
      return;
    }
    if (!user) {
      signOutLocally();
      return;
    }
    setState({ status: 'signedIn', user, emailVerified });
    // An unverified account sees only the verification page; chat and the rest start once it is verified.
    if (emailVerified) announceSignedIn(user.id);
  };

  const controller: SessionController = {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (started) return;
      started = true;
      void refresh();
    },
    refresh,
    async login({ email, password }) {
      await request(endpoints.loginEmailWeb, { body: { email, password } });
      await refresh();
    },
    async signup(fields, avatar) {
      const answer = await request<{ avatarUpload?: UploadDescriptor | null } | null>(endpoints.signupEmailWeb, {
        body: {
          email: fields.email,
          password: fields.password,
          username: fields.username,
          profileType: fields.profileType,
          choseAvatar: fields.choseAvatar,
        },
      });
      const descriptor = answer?.avatarUpload;
      if (avatar && descriptor) {
        try {
          await uploadSignupAvatar(avatar, descriptor);
        } catch {
          // The account exists; it simply starts without a picture.
        }
      }
      await refresh();
      setState({ emailVerified: false });
    },
    async logout() {
      generation.bump();
      try {
        await apiLogout();
      } catch {
        // Signed out locally whatever the service said.
      }
      signOutLocally();
    },
    markEmailVerified() {
      setState({ emailVerified: true });
    },
    markEmailUnverified() {
      setState({ emailVerified: false });
    },
  };
  return controller;
}

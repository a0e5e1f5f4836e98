import { useEffect, useState } from 'react';
import { debounce } from '../core/lib/debounce.ts';
import { createLatest } from '../core/lib/latest.ts';
import { checkUsername, type UsernameVerdict } from './account-api.ts';
import { normalizeUsername, usernameRuleMessage } from './signup-rules.ts';

export type Availability = { kind: 'idle' } | { kind: 'checking' } | UsernameVerdict;

export const USERNAME_CHECK_WAIT_MS = 350;
export const CHECK_FAILED_MESSAGE = "Couldn't check username";

const IDLE: Availability = { kind: 'idle' };
const CHECKING: Availability = { kind: 'checking' };
const KEY = 'username';

/**
 * The live username check: local rules at once, the service 350 ms after the last change, and only
 * the answer to the newest change may set the result. Every change, also one that the local rules
 * settle, outdates the answers still on their way.
 */
export function useUsernameCheck(): { availability: Availability; check: (text: string) => void } {
  const [availability, setAvailability] = useState<Availability>(IDLE);
  const [checker] = useState(() => {
    const latest = createLatest<string>();
    const ask = debounce(async (username: string, ticket: number) => {
      let verdict: Availability;
      try {
        verdict = await checkUsername(username);
      } catch {
        verdict = { kind: 'invalid', message: CHECK_FAILED_MESSAGE };
      }
      if (latest.isLatest(KEY, ticket)) setAvailability(verdict);
    }, USERNAME_CHECK_WAIT_MS);

    return {
      check(text: string) {
        const ticket = latest.begin(KEY);
        const username = normalizeUsername(text);
        if (!username) {
          ask.cancel();
          setAvailability(IDLE);
          return;
        }
        const broken = usernameRuleMessage(username);
        if (broken) {
          ask.cancel();
          setAvailability({ kind: 'invalid', message: broken });
          return;
        }
        setAvailability(CHECKING);
        ask(username, ticket);
      },
      stop() {
        ask.cancel();
        latest.clear();
      },
    };
  });

  useEffect(() => () => checker.stop(), [checker]);

  return { availability, check: checker.check };
}

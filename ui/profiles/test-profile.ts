// Test helper: a profile record built the way the stores build one, from the fields a test names.
import { normaliseProfile, type UserProfile } from './profile-record.ts';

export function profileFixture(fields: Record<string, unknown>): UserProfile {
  const profile = normaliseProfile(fields);
  if (!profile) throw new Error('a profile fixture needs an id');
  return profile;
}

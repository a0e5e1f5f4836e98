// The profiles' public pieces.
export {
  ME_FRESH_MS,
  useProfileStore,
  VERIFY_FIRST_TEXT,
  type ProfileBadge,
  type ProfileSong,
  type ProfileState,
  type UserProfile,
} from './profile-store.ts';

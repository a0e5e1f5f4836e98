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
export {
  badgeColours,
  displayedName,
  initialOf,
  ownDisplayedName,
  profileDescription,
  profileSongPath,
  safePictureUrl,
  shownBadges,
  type BadgeColours,
  type ShownBadge,
} from './profile-display.ts';
export { ProfileAvatar, ProfileBadges, ProfileBio, ProfileSongCard, ProfileStats, type ProfileAvatarProps } from './profile-display.tsx';
export { MePage } from './me-page.tsx';
export { UserPage, UserScreen } from './user-page.tsx';
export { EditProfilePage } from './edit-profile-page.tsx';
export { ConnectionsPage } from './connections-page.tsx';
export { FollowRequestsPanel } from './follow-requests-panel.tsx';

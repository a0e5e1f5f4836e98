// Loaded into a blank page of the app's origin by e2e/core-session.spec.ts, so the UI core's real
// client, session, stores and picture code run in Chromium against the stand-in service.
import { endpoints, readCsrfToken, request } from '../../ui/core/api/index.ts';
import { createSessionController } from '../../ui/core/session/session-controller.ts';
import { preparePicture } from '../../ui/core/uploads/picture.ts';
import { changeAvatar } from '../../ui/core/uploads/uploads.ts';
import { usePlaylistStore } from '../../ui/catalog/playlist-store.ts';
import { useFeedStore } from '../../ui/feed/feed-store.ts';
import { useMessageStore } from '../../ui/messaging/message-store.ts';
import { useProfileStore } from '../../ui/profiles/profile-store.ts';

const core = {
  endpoints,
  readCsrfToken,
  request,
  createSessionController,
  preparePicture,
  changeAvatar,
  usePlaylistStore,
  useFeedStore,
  useMessageStore,
  useProfileStore,
};

export type VeltoCore = typeof core;

(globalThis as { VeltoCore?: VeltoCore }).VeltoCore = core;

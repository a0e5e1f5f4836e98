/** Own profile, profile edits and avatar, and other users' profiles with the viewer's relationship. */
import type { Services } from '../context.ts';
import { sql } from '../db/database.ts';
import type { UserRow } from '../db/rows.ts';
import { conflict } from '../envelope.ts';
import { fieldError } from '../input.ts';
import { canSeeContent, hasBlocked, visibleUserByUsername } from '../privacy.ts';
import { avatarUrlOf, catalogSongRowById, profileViewer, trackRowById, userProfile, userRowById } from '../records.ts';
import { emailNotVerified, type Router } from '../router.ts';
import { finishedUpload, issueUpload } from '../uploads.ts';
import { nowIso } from '../util.ts';
import { PROFILE_TYPES } from './accounts.ts';

export const TYPE_CHANGE_LOCK_MS = 14 * 24 * 3600 * 1000;
const MESSAGE_SETTINGS = ['all', 'followers', 'friends', 'none'] as const;

export function registerProfileRoutes(r: Router, svc: Services): void {
  const { db } = svc;

  r.get('/me', 'verified', (ctx) => ({ user: userProfile(svc, ctx.user, { viewerId: ctx.user.id, limited: false }) }));

  r.post('/me/update', 'user', (ctx) => {
    const b = ctx.body;
    const user = ctx.user;
    const wantsAvatar = b.bool('update_avatar', false);
    const editsProfile = ['displayName', 'bio', 'location_name', 'is_private', 'profile_type', 'allow_messages_from', 'allow_group_invites',
      'spotify_account', 'instagram_handle', 'tiktok_handle', 'profile_song_id'].some((k) => b.raw(k) !== undefined);
    // Choosing a picture is allowed before the address is verified (sign-up); other edits are not.
    if (editsProfile && !user.email_verified_at) {
      throw emailNotVerified();
    }
    const changes: Record<string, string | number | null> = {};
    const text = (name: string, column: string, max: number) => {
      if (b.raw(name) === undefined) return;
      const v = b.string(name, { max, allowEmpty: true });
      changes[column] = v === undefined || v === '' ? null : v;
    };
    text('displayName', 'display_name', 20);
    text('bio', 'bio', 100);
    text('location_name', 'location_name', 100);
    text('spotify_account', 'spotify_account', 200);
    text('instagram_handle', 'instagram_handle', 100);
    text('tiktok_handle', 'tiktok_handle', 100);
    const isPrivate = b.bool('is_private');
    if (isPrivate !== undefined) changes.is_private = isPrivate ? 1 : 0;
    const type = b.oneOf('profile_type', PROFILE_TYPES);
    if (type !== undefined && type !== user.profile_type) {
      const last = user.type_updated_at ? Date.parse(user.type_updated_at) : NaN;
      if (Number.isFinite(last) && Date.now() - last < TYPE_CHANGE_LOCK_MS) {
        throw conflict('Profile type can only change every 14 days', 'PROFILE_TYPE_LOCKED');
      }
      changes.profile_type = type;
      changes.type_updated_at = nowIso();
    }
    const messages = b.oneOf('allow_messages_from', MESSAGE_SETTINGS);
    if (messages !== undefined) changes.allow_messages_from = messages;
    const invites = b.bool('allow_group_invites');
    if (invites !== undefined) changes.allow_group_invites = invites ? 1 : 0;
    const songId = b.id('profile_song_id');
    if (songId !== undefined) {
      const track = trackRowById(db, songId);
      if (track) {
        const owner = userRowById(db, track.owner_id);
        if (!owner || !canSeeContent(db, user.id, owner)) throw fieldError('profile_song_id', 'You cannot pick that song.');
        changes.profile_song_kind = 'velto';
      } else if (catalogSongRowById(db, songId)) {
        changes.profile_song_kind = 'catalog';
      } else {
        throw fieldError('profile_song_id', 'That song is not available.');
      }
      changes.profile_song_id = songId;
    }

    db.transaction(() => {
      const columns = Object.keys(changes);
      if (columns.length) {
        sql(db, `UPDATE users SET ${columns.map((c) => `${c} = @${c}`).join(', ')}, updated_at = @updated_at WHERE id = @id`)
          .run({ ...changes, updated_at: nowIso(), id: user.id });
      }
      // Going public lets everyone who asked in.
      if (changes.is_private === 0) {
        sql(db, `UPDATE follows SET status = 'accepted' WHERE followee_id = ? AND status = 'pending'`).run(user.id);
      }
    })();

    const fresh = userRowById(db, user.id)!;
    const result: Record<string, unknown> = { user: userProfile(svc, fresh, { viewerId: user.id, limited: false }) };
    if (wantsAvatar) {
      const grant = issueUpload(svc, user.id, 'avatar', null);
      result.avatarUpload = { ...grant, avatarUrl: grant.publicUrl };
    }
    return result;
  });

  r.patch('/auth/me/avatar', 'user', (ctx) => {
    const objectKey = ctx.body.string('objectKey', { required: true, max: 200 });
    // The client also sends avatarUrl; the avatar is always the stored object's own address.
    const upload = finishedUpload(svc, objectKey, ctx.user.id, 'avatar', null);
    if (!upload) throw fieldError('objectKey', 'Upload the picture first.');
    sql(db, 'UPDATE users SET avatar_key = ?, updated_at = ? WHERE id = ?').run(objectKey, nowIso(), ctx.user.id);
    const fresh = userRowById(db, ctx.user.id)!;
    return { avatarUrl: avatarUrlOf(svc, fresh) };
  });

  r.get('/users/:username', 'verified', (ctx) => {
    const target = visibleUserByUsername(db, ctx.user.id, ctx.params.username ?? '');
    return profileAnswer(svc, ctx.user, target);
  });
}

export function profileAnswer(svc: Services, viewer: UserRow, target: UserRow): { user: Record<string, unknown>; viewer: Record<string, unknown> } {
  const self = viewer.id === target.id;
  const blocked = !self && hasBlocked(svc.db, viewer.id, target.id);
  const limited = !self && (blocked || !canSeeContent(svc.db, viewer.id, target));
  return { user: userProfile(svc, target, { viewerId: viewer.id, limited }), viewer: profileViewer(svc.db, viewer.id, target) };
}

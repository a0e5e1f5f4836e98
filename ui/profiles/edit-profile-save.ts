/**
 * The edit page's save: the picture first (through the shared avatar upload), then only the changed
 * fields, then a forced reload of the own profile. Any failure becomes the one error line's text.
 */
import { endpoints, request } from '../core/api/index.ts';
import { changeAvatar } from '../core/uploads/index.ts';
import { changeSet, saveErrorText, typeLocked, type EditForm } from './edit-profile-form.ts';
import { useProfileStore, type UserProfile } from './profile-store.ts';

export interface SaveInput {
  form: EditForm;
  /** The record the form was filled from. */
  baseline: UserProfile;
  /** The picked picture, when one waits to be uploaded. */
  picture: Blob | null;
  /** Called once the picture is uploaded and confirmed: it must not be uploaded again on a retry. */
  onPictureSaved: () => void;
}

export class SaveFailed extends Error {}

/** Runs the save; resolves once the store holds the reloaded record, else throws `SaveFailed` with the text. */
export async function saveProfile({ form, baseline, picture, onPictureSaved }: SaveInput): Promise<void> {
  if (picture) {
    try {
      await changeAvatar(picture);
    } catch (error) {
      throw new SaveFailed(saveErrorText(error, true));
    }
    onPictureSaved();
  }
  try {
    const held = useProfileStore.getState().me;
    // Locked when either record says so: a type changed elsewhere since the form was filled still locks.
    const locked = typeLocked(baseline) || typeLocked(held);
    const changes = changeSet(form, baseline, locked);
    if (Object.keys(changes).length > 0) await request(endpoints.meUpdate, { body: changes });
  } catch (error) {
    throw new SaveFailed(saveErrorText(error, false));
  }
  await useProfileStore.getState().loadMe(true);
  // The reload reports its failure in the store, not as a throw.
  const reloadError = useProfileStore.getState().error;
  if (reloadError) throw new SaveFailed(reloadError);
}

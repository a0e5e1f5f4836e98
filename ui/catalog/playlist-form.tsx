import { useId, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { errorMessageOf } from '../core/errors/reports.ts';
import { Sheet } from '../core/kit/sheet.tsx';
import { CoverFailedError, createPlaylist, updatePlaylist, VISIBILITIES, type PlaylistFields } from './playlist-calls.ts';
import { playlistPath } from './playlist-paths.ts';
import { usePlaylistStore, type PlaylistVisibility } from './playlist-store.ts';
import styles from './playlist-form.module.css';

export interface PlaylistFormTarget {
  id: string;
  name?: string | null;
  description?: string | null;
  visibility?: PlaylistVisibility | null;
}

export interface PlaylistFormProps {
  /** The playlist to edit; without one the form creates a new playlist. */
  editing?: PlaylistFormTarget | null;
  onClose: () => void;
}

/** "New playlist" and "Edit playlist": name, description, visibility and a cover image. */
export function PlaylistForm({ editing: initial = null, onClose }: PlaylistFormProps) {
  const navigate = useNavigate();
  // A create whose cover failed continues as an edit of the playlist it made.
  const [editing, setEditing] = useState<PlaylistFormTarget | null>(initial);
  const [fields, setFields] = useState<PlaylistFields>({
    name: initial?.name ?? '',
    description: initial?.description ?? '',
    visibility: initial?.visibility ?? 'public',
  });
  const [file, setFile] = useState<File | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = { name: useId(), description: useId(), visibility: useId(), cover: useId() };
  const isEdit = editing !== null;
  const blank = fields.name.trim() === '';

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || blank) return;
    setBusy(true);
    setError(null);
    const store = usePlaylistStore.getState();
    try {
      if (editing) {
        await updatePlaylist(editing.id, fields, file);
        await Promise.all([store.loadPlaylist(editing.id, true), store.loadMyPlaylists(true)]);
        onClose();
      } else {
        const id = await createPlaylist(fields, file);
        await store.loadMyPlaylists(true);
        onClose();
        navigate(playlistPath(id));
      }
    } catch (failure) {
      setError(errorMessageOf(failure) ?? (editing ? 'Couldnt save playlist' : 'Couldnt create playlist'));
      if (failure instanceof CoverFailedError) {
        setEditing({ id: failure.playlistId, ...fields });
        setFile(null);
        void store.loadMyPlaylists(true);
      }
    } finally {
      setBusy(false);
    }
  };

  const idleLabel = isEdit ? 'Save' : 'Create';
  const busyLabel = isEdit ? 'Saving…' : 'Creating…';

  return (
    <Sheet title={isEdit ? 'Edit playlist' : 'New playlist'} onClose={onClose}>
      <form className={styles.form} onSubmit={(event) => void submit(event)}>
        <label className={styles.label} htmlFor={ids.name}>
          Name
        </label>
        <input
          id={ids.name}
          className={styles.input}
          type="text"
          maxLength={100}
          placeholder={initial ? undefined : 'My playlist'}
          autoFocus={!initial}
          value={fields.name}
          onChange={(event) => setFields({ ...fields, name: event.target.value })}
        />
        <label className={styles.label} htmlFor={ids.description}>
          Description
        </label>
        <textarea
          id={ids.description}
          className={styles.input}
          rows={3}
          maxLength={1000}
          placeholder={initial ? undefined : 'Optional'}
          value={fields.description}
          onChange={(event) => setFields({ ...fields, description: event.target.value })}
        />
        <label className={styles.label} htmlFor={ids.visibility}>
          Visibility
        </label>
        <select
          id={ids.visibility}
          className={styles.input}
          value={fields.visibility}
          onChange={(event) => setFields({ ...fields, visibility: event.target.value as PlaylistVisibility })}
        >
          {VISIBILITIES.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <label className={styles.label} htmlFor={ids.cover}>
          {isEdit ? 'New cover image' : 'Cover image'}
        </label>
        <input
          // A new key empties the field when a failed cover is dropped.
          key={isEdit ? 'edit' : 'create'}
          id={ids.cover}
          className={styles.file}
          type="file"
          accept="image/*"
          onChange={(event) => setFile(event.target.files?.[0] ?? null)}
        />
        {error ? (
          <p className={styles.error} role="alert">
            {error}
          </p>
        ) : null}
        <button type="submit" className={`btn btn-primary ${styles.submit}`} disabled={busy || blank}>
          {busy ? busyLabel : idleLabel}
        </button>
      </form>
    </Sheet>
  );
}

import { Link } from 'react-router';
import { paths } from '../core/meta/paths.ts';
import { ProfileAvatar } from './profile-display.tsx';
import type { ListUser } from './social-lists.ts';
import styles from './user-row.module.css';

/** A user in a list: picture or initial, the name and "@username"; a link to the profile when it has a username. */
export function UserRow({ user, size }: { user: ListUser; size: number }) {
  const name = user.display_name.trim() || user.username;
  const content = (
    <>
      <ProfileAvatar url={user.avatar_url} username={user.username} size={size} />
      <span className={styles.text}>
        <span className={styles.name}>{name}</span>
        {user.username ? <span className={styles.handle}>@{user.username}</span> : null}
      </span>
    </>
  );
  return user.username ? (
    <Link to={paths.user(user.username)} className={`${styles.row} ${styles.link}`}>
      {content}
    </Link>
  ) : (
    <span className={styles.row}>{content}</span>
  );
}

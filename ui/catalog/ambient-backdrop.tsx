import styles from './ambient-backdrop.module.css';

/**
 * The blurred cover behind the top of a music page. Its parent needs `position: relative`, a clipped
 * overflow and its own stacking context (`isolation: isolate`).
 */
export function AmbientBackdrop({ imageUrl }: { imageUrl: string | null }) {
  if (!imageUrl) return null;
  return (
    <div className={styles.ambient} aria-hidden="true">
      <img className={styles.image} src={imageUrl} alt="" />
      <div className={styles.fade} />
    </div>
  );
}

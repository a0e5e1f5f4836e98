import { useNavigate } from 'react-router';
import { Sheet } from '../kit/sheet.tsx';
import { PageMeta } from '../meta/page-meta.tsx';
import styles from './placeholder.module.css';

/** Stand-in for a screen that is not built yet: names itself and shows its title. */
export function Placeholder({ title }: { title: string }) {
  return (
    <section className={styles.placeholder} aria-labelledby="placeholder-title">
      <PageMeta title={`${title} · Velto Music`} />
      <h1 id="placeholder-title" className={styles.title}>
        {title}
      </h1>
    </section>
  );
}

export function placeholder(title: string) {
  function Screen() {
    return <Placeholder title={title} />;
  }
  Screen.displayName = `Placeholder(${title})`;
  return Screen;
}

/** Stand-in for a screen shown over the one underneath; closing goes back to it. */
export function modalPlaceholder(title: string) {
  function Screen() {
    const navigate = useNavigate();
    return (
      <Sheet title={title} onClose={() => navigate(-1)}>
        <PageMeta title={`${title} · Velto Music`} />
      </Sheet>
    );
  }
  Screen.displayName = `ModalPlaceholder(${title})`;
  return Screen;
}

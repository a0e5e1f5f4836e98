import type { ReactNode } from 'react';
import { Icon, type IconName } from '../core/kit/index.ts';
import styles from './flow-page.module.css';

export interface FlowPageProps {
  badge: string;
  /** Optional bar above the badge (a `FlowBar`). */
  top?: ReactNode;
  /** Changes of this key fade the content in again. */
  contentKey: string;
  children: ReactNode;
}

/** The black full-window page that the email verification and password reset flows share. */
export function FlowPage({ badge, top, contentKey, children }: FlowPageProps) {
  return (
    <div className={styles.page}>
      <div className={styles.glow} aria-hidden="true" />
      {top}
      <main className={styles.column}>
        <span className={styles.badge}>{badge}</span>
        <div key={contentKey} className={styles.content}>
          {children}
        </div>
      </main>
    </div>
  );
}

export function FlowHero({ icon, title, text }: { icon: IconName; title: string; text: ReactNode }) {
  return (
    <div className={styles.hero}>
      <span className={styles.heroIcon} aria-hidden="true">
        <Icon name={icon} size={34} stroke={1.75} />
      </span>
      <h1 className={styles.title}>{title}</h1>
      <p className={styles.text}>{text}</p>
    </div>
  );
}

export function FlowActions({ children }: { children: ReactNode }) {
  return <div className={styles.actions}>{children}</div>;
}

export { styles as flowStyles };

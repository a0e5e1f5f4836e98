import styles from './switch.module.css';

export interface SwitchProps {
  /** The accessible name, usually the label of the row it sits in. */
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
}

/** A pill switch named after its row; reports its state as pressed. */
export function Switch({ label, on, onChange, disabled }: SwitchProps) {
  return (
    <button type="button" className={styles.switch} aria-label={label} aria-pressed={on} disabled={disabled} onClick={() => onChange(!on)}>
      <span className={styles.knob} />
    </button>
  );
}

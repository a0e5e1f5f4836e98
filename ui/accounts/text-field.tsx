import type { InputHTMLAttributes, Ref } from 'react';
import fields from './fields.module.css';

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: string;
  inputRef?: Ref<HTMLInputElement>;
}

/** A labelled text field of the account forms: the label above, the input under it. */
export function TextField({ id, label, inputRef, ...input }: TextFieldProps) {
  return (
    <div className={fields.field}>
      <label className={fields.label} htmlFor={id}>
        {label}
      </label>
      <input ref={inputRef} id={id} className={fields.input} {...input} />
    </div>
  );
}

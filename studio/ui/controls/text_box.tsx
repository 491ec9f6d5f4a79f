import type { JSX } from 'preact';

export interface TextBoxProps extends Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'value' | 'onInput' | 'onKeyDown'> {
  value: string;
  /** Every change of the typed text. */
  onValue: (text: string, box: HTMLInputElement) => void;
  /** Enter in the box: the dialog's main action. */
  onEnter?: () => void;
}

/** A one-line text box whose Enter confirms, as in the studio's small dialogs. */
export function TextBox({ value, onValue, onEnter, class: cls, type = 'text', ...rest }: TextBoxProps) {
  return (
    <input
      {...rest}
      type={type}
      class={cls ?? 'text-input'}
      value={value}
      onInput={(e) => onValue(e.currentTarget.value, e.currentTarget)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && onEnter) {
          e.preventDefault();
          onEnter();
        }
      }}
    />
  );
}

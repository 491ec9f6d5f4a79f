import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';
import { settleTyped, stepNumber, type NumberRange } from './number';
import { useTypedText } from './typed_text';

/** A label above its control (or beside it in a row) and an optional hint below. */
export function Field({ label, hint, row, children, id }: { label: string; hint?: string; row?: boolean; children: (id: string, hintId?: string) => ComponentChildren; id?: string }) {
  const made = useId();
  const controlId = id ?? made;
  const hintId = hint ? controlId + '-hint' : undefined;
  return (
    <div class={row ? 'field field-row' : 'field'}>
      <label class="control-label" for={controlId}>{label}</label>
      <div class="field-control">{children(controlId, hintId)}</div>
      {hint ? <div class="field-hint" id={hintId}>{hint}</div> : null}
    </div>
  );
}

export interface NumberBoxProps extends NumberRange {
  value: number;
  unit?: string;
  onChange: (value: number) => void;
  id?: string;
  label?: string;
  describedBy?: string;
  width?: number;
}

/** A text box for a number with its unit; takes the typed value on Enter or when it loses focus. */
export function NumberBox({ value, unit, onChange, id, label, describedBy, width = 96, ...range }: NumberBoxProps) {
  const [text, setText] = useTypedText(String(value));
  const commit = () => {
    const next = settleTyped(text, value, range);
    setText(String(next));
    if (next !== value) onChange(next);
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commit();
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const base = settleTyped(text, value, range);
      const next = stepNumber(base, e.key === 'ArrowUp' ? 1 : -1, range);
      setText(String(next));
      if (next !== value) onChange(next);
    }
  };
  return (
    <span class="numberbox" style={{ width }}>
      <input
        id={id}
        type="text"
        inputMode="decimal"
        aria-label={label}
        aria-describedby={describedBy}
        value={text}
        onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
        onBlur={commit}
        onKeyDown={(e) => onKey(e as unknown as KeyboardEvent)}
      />
      {unit ? <span class="numberbox-unit" aria-hidden="true">{unit}</span> : null}
    </span>
  );
}

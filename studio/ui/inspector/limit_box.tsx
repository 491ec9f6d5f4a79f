import { useId } from 'preact/hooks';
import { useTypedText } from '../controls/typed_text';
import { settleDate, settleTime } from './limit_text';

const SHAPE = { time: '--:--', date: 'yyyy-mm-dd' } as const;

/**
 * A labelled box for a time of day or a date, taken on Enter or when the focus leaves it. An emptied
 * box reports an empty text; something that is no time or date puts the last value back.
 */
export function LimitBox({ label, type, value, onChange }: { label: string; type: 'time' | 'date'; value: string | undefined; onChange: (value: string) => void }) {
  const id = useId();
  const [text, setText] = useTypedText(value ?? '');
  const commit = () => {
    const next = (type === 'time' ? settleTime : settleDate)(text);
    if (next === null) setText(value ?? '');
    else {
      setText(next);
      if (next !== (value ?? '')) onChange(next);
    }
  };
  return (
    <div class="insp-limit">
      <label class="control-label" for={id}>{label}</label>
      <input
        id={id}
        class="text-input"
        type="text"
        inputMode={type === 'time' ? 'numeric' : undefined}
        autoComplete="off"
        spellcheck={false}
        maxLength={type === 'time' ? 5 : 10}
        placeholder={SHAPE[type]}
        value={text}
        onInput={(e) => setText((e.currentTarget as HTMLInputElement).value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
        }}
      />
    </div>
  );
}

import { useId } from 'preact/hooks';
import { focusCheckedAfterDraw } from '../controls/frames';

export interface BigOption<T> {
  value: T;
  title: string;
  sub?: string;
}

/** Two or more large choices, one of them on: a labelled radio group. */
export function BigChoice<T extends string | number>({ label, options, value, onChange }: { label: string; options: BigOption<T>[]; value: T; onChange: (value: T) => void }) {
  const id = useId();
  const move = (e: KeyboardEvent, index: number) => {
    const delta = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!delta) return;
    e.preventDefault();
    onChange(options[(index + delta + options.length) % options.length].value);
    focusCheckedAfterDraw((e.currentTarget as HTMLElement).parentElement);
  };
  return (
    <div class="insp-big" role="radiogroup" aria-labelledby={id}>
      <span id={id} class="sr-only">{label}</span>
      {options.map((o, i) => {
        const on = o.value === value;
        return (
          <button
            key={String(o.value)}
            type="button"
            role="radio"
            aria-checked={on ? 'true' : 'false'}
            tabIndex={on ? 0 : -1}
            class={on ? 'insp-big-choice on' : 'insp-big-choice'}
            onClick={() => onChange(o.value)}
            onKeyDown={(e) => move(e as unknown as KeyboardEvent, i)}
          >
            <span class="insp-big-title">{o.title}</span>
            {o.sub ? <span class="insp-big-sub">{o.sub}</span> : null}
          </button>
        );
      })}
    </div>
  );
}

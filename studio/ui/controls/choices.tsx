import { useId } from 'preact/hooks';
import { Icon, type IconName } from './icon';
import { focusCheckedAfterDraw } from './frames';

export interface SegmentOption<T extends string | number> {
  value: T;
  label: string;
  icon?: IconName;
  tip?: string;
}

/** A row of buttons of which exactly one is on: a labelled radio group. */
export function Segmented<T extends string | number>({ label, options, value, onChange, hideLabel }: {
  label: string;
  options: SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
  hideLabel?: boolean;
}) {
  const id = useId();
  const move = (e: KeyboardEvent, index: number) => {
    const delta = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!delta) return;
    e.preventDefault();
    const next = options[(index + delta + options.length) % options.length];
    onChange(next.value);
    focusCheckedAfterDraw((e.currentTarget as HTMLElement).parentElement);
  };
  return (
    <div class="segmented-wrap">
      <span id={id} class={hideLabel ? 'sr-only' : 'control-label'}>{label}</span>
      <div class="segmented" role="radiogroup" aria-labelledby={id}>
        {options.map((o, i) => {
          const on = o.value === value;
          return (
            <button
              type="button"
              role="radio"
              aria-checked={on ? 'true' : 'false'}
              tabIndex={on ? 0 : -1}
              class={on ? 'seg on' : 'seg'}
              title={o.tip}
              onClick={() => onChange(o.value)}
              onKeyDown={(e) => move(e as unknown as KeyboardEvent, i)}
            >
              {o.icon ? <Icon name={o.icon} size={16} /> : null}
              <span>{o.label}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

/** On/off with its label. */
export function Switch({ label, on, onChange, disabled }: { label: string; on: boolean; onChange: (on: boolean) => void; disabled?: boolean }) {
  return (
    <button type="button" role="switch" aria-checked={on ? 'true' : 'false'} class={on ? 'switch on' : 'switch'} disabled={disabled} onClick={() => onChange(!on)}>
      <span class="switch-track" aria-hidden="true"><span class="switch-knob" /></span>
      <span class="switch-label">{label}</span>
    </button>
  );
}

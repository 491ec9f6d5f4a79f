import { useId } from 'preact/hooks';

/** A labelled range slider; the value beside it is what the screen will show. */
export function Slider({ label, value, min, max, step, onChange, shown }: {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  shown?: (value: number) => string;
}) {
  const id = useId();
  const text = shown ? shown(value) : String(value);
  return (
    <div class="insp-slider">
      <div class="insp-slider-head">
        <label for={id}>{label}</label>
        <output for={id}>{text}</output>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-valuetext={text}
        onInput={(e) => onChange(Number((e.currentTarget as HTMLInputElement).value))}
      />
    </div>
  );
}

export const percent = (v: number): string => `${Math.round(v * 100)} %`;

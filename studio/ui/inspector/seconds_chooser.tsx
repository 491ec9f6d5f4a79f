import { useState } from 'preact/hooks';
import { NumberBox } from '../controls/field';
import { SECOND_CHIPS, SECONDS_RANGE, isChip } from './seconds';

/** Chips for 5, 10, 15 and 30 seconds and "Other" with a number box from 1 to 3600. */
export function SecondsChooser({ label, value, onChange }: { label: string; value: number; onChange: (seconds: number) => void }) {
  const [otherPressed, setOtherPressed] = useState(false);
  const other = otherPressed || !isChip(value);
  return (
    <div class="seconds-chooser">
      <div class="insp-chips" role="group" aria-label={label}>
        {SECOND_CHIPS.map((n) => (
          <button
            key={n}
            type="button"
            class="insp-chip"
            aria-pressed={!other && value === n ? 'true' : 'false'}
            onClick={() => {
              setOtherPressed(false);
              onChange(n);
            }}
          >
            {n} sec
          </button>
        ))}
        <button type="button" class="insp-chip" aria-pressed={other ? 'true' : 'false'} onClick={() => setOtherPressed(true)}>
          Other
        </button>
      </div>
      {other ? (
        <label class="seconds-other">
          <span>How many seconds</span>
          <NumberBox value={value} unit="sec" label="How many seconds" onChange={onChange} {...SECONDS_RANGE} />
        </label>
      ) : null}
    </div>
  );
}

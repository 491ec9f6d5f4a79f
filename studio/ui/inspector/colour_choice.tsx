import { useRef } from 'preact/hooks';
import { Icon } from '../controls/icon';
import { pickerStart, sameColour, storedColour, swatchColours } from './colours';

/** A row of swatches and a plus that opens the system colour picker; stores colours in capitals. */
export function ColourChoice({ label, value, extras, onChange }: { label: string; value: string | null | undefined; extras?: readonly string[]; onChange: (colour: string) => void }) {
  const picker = useRef<HTMLInputElement>(null);
  const openPicker = () => {
    const input = picker.current;
    if (!input) return;
    input.value = pickerStart(value);
    const show = (input as HTMLInputElement & { showPicker?: () => void }).showPicker;
    try {
      if (show) show.call(input);
      else input.click();
    } catch {
      input.click();
    }
  };
  return (
    <div class="colour-choice" role="group" aria-label={label}>
      {swatchColours(extras).map((c) => (
        <button
          key={c}
          type="button"
          class="colour-swatch"
          style={{ background: c }}
          title={c}
          aria-label={`Color ${c}`}
          aria-pressed={sameColour(c, value) ? 'true' : 'false'}
          onClick={() => onChange(c)}
        />
      ))}
      <button type="button" class="colour-swatch colour-more" title="Another color" aria-label="Another color" onClick={openPicker}>
        <Icon name="plus" size={16} />
      </button>
      <input
        ref={picker}
        type="color"
        class="colour-picker"
        title=""
        tabIndex={-1}
        aria-hidden="true"
        value={pickerStart(value)}
        onInput={(e) => onChange(storedColour((e.currentTarget as HTMLInputElement).value))}
      />
    </div>
  );
}

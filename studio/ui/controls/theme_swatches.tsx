// A row of the ready-made slides' colour themes; choosing one changes the show's colours.
import { THEMES } from '../../design/themes';

export function ThemeSwatches({ value, onChange, labelId, class: cls }: { value: string; onChange: (id: string) => void; labelId: string; class?: string }) {
  return (
    <div class={cls ? `theme-swatches ${cls}` : 'theme-swatches'} role="radiogroup" aria-labelledby={labelId}>
      {THEMES.map((t) => (
        <button
          key={t.id}
          type="button"
          role="radio"
          aria-checked={t.id === value ? 'true' : 'false'}
          class={t.id === value ? 'swatch on' : 'swatch'}
          title={t.name}
          aria-label={`Colors: ${t.name}`}
          style={{ background: t.bg, color: t.fg }}
          onClick={() => onChange(t.id)}
        >
          <span class="swatch-accent" style={{ background: t.accent }} />
          <span class="swatch-text" style={{ background: t.fg }} />
        </button>
      ))}
    </div>
  );
}

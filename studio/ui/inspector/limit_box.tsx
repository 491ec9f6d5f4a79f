import { useId } from 'preact/hooks';

/** A labelled time or date box; it reports an emptied box as an empty text. */
export function LimitBox({ label, type, value, onChange }: { label: string; type: 'time' | 'date'; value: string | undefined; onChange: (value: string) => void }) {
  const id = useId();
  return (
    <div class="insp-limit">
      <label class="control-label" for={id}>{label}</label>
      <input id={id} class="text-input" type={type} value={value ?? ''} onChange={(e) => onChange((e.currentTarget as HTMLInputElement).value)} />
    </div>
  );
}

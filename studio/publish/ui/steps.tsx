import { Icon } from '../../ui/controls/icon';
import { fillStyle } from '../../ui/controls/progress_fill';
import type { Step } from '../session';

/** The steps of the running job: done ones ticked, the running one with its progress. */
export function StepList({ steps, working }: { steps: Step[]; working: boolean }) {
  return (
    <ol class="pub-steps" aria-label="Progress">
      {steps.map((s, i) => (
        <li key={i} class={`pub-step pub-step-${s.state}`} aria-current={s.state === 'run' ? 'step' : undefined}>
          <span class="pub-step-mark" aria-hidden="true">
            {s.state === 'ok' ? <Icon name="check" size={16} /> : s.state === 'run' && working ? <span class="spin" /> : <span class="pub-step-dot" />}
          </span>
          <span class="pub-step-text">
            <strong>{s.label}</strong>
            {s.state === 'ok' ? <span class="sr-only"> (done)</span> : null}
            {s.detail ? <span class="pub-step-detail">{s.detail}</span> : null}
            {s.state === 'run' && working ? <ProgressBar value={s.progress} label={s.label} /> : null}
          </span>
        </li>
      ))}
    </ol>
  );
}

function ProgressBar({ value, label }: { value: number | null; label: string }) {
  if (value === null) {
    return <span class="pub-bar pub-bar-sweep" role="progressbar" aria-label={label}><span /></span>;
  }
  const pct = Math.round(Math.max(0, Math.min(1, value)) * 100);
  return (
    <span class="pub-bar" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct}>
      <span style={fillStyle(pct)} />
    </span>
  );
}

import { fillStyle } from '../controls/progress_fill';
import { useStudio } from './context';

/** A long task's label and progress at the bottom centre; a sweeping bar when its length is unknown. */
export function BusyBar() {
  const { store } = useStudio();
  const busy = store.ui().busy;
  if (!busy) return null;
  const percent = busy.progress === null ? null : Math.round(Math.min(1, Math.max(0, busy.progress)) * 100);
  return (
    <div class="busy-bar" role="progressbar" aria-label={busy.label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent ?? undefined}>
      <div class="busy-label">
        <span>{busy.label}</span>
        {percent !== null ? <span class="busy-percent">{percent}%</span> : null}
      </div>
      <div class="busy-track">
        {percent === null ? <div class="sweep" /> : <div class="fill" style={fillStyle(percent)} />}
      </div>
    </div>
  );
}

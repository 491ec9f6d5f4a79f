import { Icon } from '../../ui/controls/icon';
import { ARRIVAL_POLL_MS, RESULT_POLL_MS, screenList, useScreenList } from '../cloud/screen_list';
import { screenStatus } from '../cloud/status';
import { allArrived, arrivalLine } from '../cloud/words';
import type { CloudResult } from '../session';

export function CloudDone({ result }: { result: CloudResult }) {
  // Looked at every second until every screen shows it, so that the owner at the screen hears at once.
  const waiting = !allArrived(result.sent, screenList.list, result.version);
  const cache = useScreenList(waiting ? ARRIVAL_POLL_MS : RESULT_POLL_MS);
  const arrived = allArrived(result.sent, cache.list, result.version);
  const now = Date.now();
  const one = result.sent.length + result.failures.length === 1;
  return (
    <div class="pub-done">
      <p class="pub-done-head" role="status">
        <span class="pub-done-mark">{arrived ? <Icon name="check" size={22} /> : <span class="spin" aria-hidden="true" />}</span>
        <span>
          {arrived
            ? one ? 'Go and have a look: your screen is showing the new show.' : 'Go and have a look: every screen is showing the new show.'
            : 'Your screen picks it up by itself, usually within a few seconds. Until then it keeps playing what it had. There is nothing more for you to do.'}
        </span>
      </p>
      <ul class="pub-arrivals">
        {result.sent.map((id) => {
          const screen = cache.list?.find((s) => s.id === id);
          const line = arrivalLine(screen, screen ? screenStatus(screen, now) : null, result.version);
          return (
            <li key={id}>
              {line.done ? <Icon name="check" size={18} /> : <span class="spin" aria-hidden="true" />}
              <strong>{screen?.name ?? 'A screen'}</strong> <span>{line.text}</span>
            </li>
          );
        })}
        {result.failures.map((f) => (
          <li key={`x-${f.id}`} class="pub-arrival-bad">
            <Icon name="warn" size={18} />
            <strong>{cache.list?.find((s) => s.id === f.id)?.name ?? 'A screen'}</strong> <span>Did not get the show: {f.message}</span>
          </li>
        ))}
      </ul>
      {arrived ? null : <p class="pub-fine">You can close this window, or even switch this computer off. {'\u201C'}My screens{'\u201D'} shows how it is going.</p>}
    </div>
  );
}

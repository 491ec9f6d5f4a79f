// Asks for the saved shows as soon as the page's first module runs, so the answer is on its way
// while the rest of the studio's code is still being read.
import { getBridge } from '../../bridge/bridge';
import type { LoadStateAnswer } from '../../model/host';

let early: Promise<LoadStateAnswer> | null = getBridge().then((b) => b.loadState() as Promise<LoadStateAnswer>);
early.catch(() => undefined); // the store hears a failure when it takes the answer

/** The answer asked for at start, once; later loads ask again. */
export function takeEarlyState(): Promise<LoadStateAnswer> | null {
  const answer = early;
  early = null;
  return answer;
}

// Words of the cloud pane and its result that depend on what is chosen.
import type { ScreenStatus } from './status';
import type { CloudScreen } from './types';

export function sendButtonLabel(ticked: CloudScreen[], unsure: boolean): string {
  if (unsure) return 'Send it with our example words';
  if (ticked.length > 1) return `Send to ${ticked.length} screens`;
  if (ticked.length === 1) {
    const name = ticked[0].name;
    return `Send it to ${name.length > 26 ? name.slice(0, 25) + '\u2026' : name}`;
  }
  return 'Send it to my screen';
}

/** The screens the pane starts with ticked: the record's, else those of the show's last cloud send. */
export function firstChosen(recordIds: string[] | undefined, chooseScreen: string | undefined, lastCloud: string[] | undefined): string[] {
  const base = recordIds?.length ? recordIds : (lastCloud ?? []);
  return chooseScreen && !base.includes(chooseScreen) ? [...base, chooseScreen] : [...base];
}

/** Every screen that took the show plays the sent version. */
export function allArrived(sent: string[], list: CloudScreen[] | null, version: string): boolean {
  if (sent.length === 0 || !list) return false;
  return sent.every((id) => list.find((s) => s.id === id)?.seen?.playing === version);
}

/** The result row of one screen that took the show. */
export function arrivalLine(screen: CloudScreen | undefined, status: ScreenStatus | null, version: string): { done: boolean; text: string } {
  if (screen?.seen?.playing === version) return { done: true, text: 'Showing it now' };
  if (!status || status.online || status.fresh) return { done: false, text: 'Getting the new show' };
  return { done: false, text: status.label };
}

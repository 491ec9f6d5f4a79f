// The maker's pages and mail address, opened in the system's browser or mail program.
import type { Bridge } from '../../bridge/bridge';
import type { Store } from '../../model/store';

export const LINKS = {
  help: 'https://vantor-redavez.com/studio/help',
  download: 'https://vantor-redavez.com/studio',
  screens: 'https://vantor-redavez.com/screens',
  player: 'https://vantor-redavez.com/player',
  mail: 'mailto:hello@vantor-redavez.com?subject=' + encodeURIComponent('Vantor Redavez Studio'),
} as const;

export async function openLink(bridge: Bridge, store: Store, address: string): Promise<void> {
  try {
    await bridge.openUrl(address);
  } catch {
    store.toast('Could not open the link.', 'bad');
  }
}

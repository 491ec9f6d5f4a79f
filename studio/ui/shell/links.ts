// The maker's pages and mail address, opened in the system's browser or mail program.
import type { Bridge } from '../../bridge/bridge';
import { MAKER_LINKS } from '../../model/maker';
import type { Store } from '../../model/store';

export const LINKS = MAKER_LINKS;

export async function openLink(bridge: Bridge, store: Store, address: string): Promise<void> {
  try {
    await bridge.openUrl(address);
  } catch {
    store.toast('Could not open the link.', 'bad');
  }
}

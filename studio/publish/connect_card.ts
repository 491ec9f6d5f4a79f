// A connect card: a card that carries only the settings with which a screen joins the cloud service.
import type { Bridge, WriteResult } from '../bridge/records';

export const HAS_SHOW_TEXT = 'This card or stick holds a show. A connect card must not carry one, or the screen would just play that show.';
export const KEEP_SHOW_ASIDE = 'Keep that show aside and make the connect card';
export const SIDE_FOLDER_NOTE = 'A show that is already on the card is not lost: Studio moves it into a side folder on the same card.';

/** The settings a screen reads from a connect card. */
export function connectSettings(syncUrl: string, pollMinutes: number | null | undefined): string {
  const minutes = typeof pollMinutes === 'number' && Number.isFinite(pollMinutes) && pollMinutes > 0 ? pollMinutes : 2;
  return JSON.stringify({ sync_url: syncUrl, sync_minutes: minutes }, null, 2);
}

export type ConnectOutcome = { ok: true; written: WriteResult } | { ok: false; holdsShow: true } | { ok: false; holdsShow: false; message: string };

/**
 * Writes the connect card. A card that holds a show is refused unless `replace` is set; the caller
 * keeps the screen record it already made, so that the second try makes no second screen.
 */
export async function writeConnectCard(bridge: Pick<Bridge, 'cardLink'>, drive: string, settings: string, replace = false): Promise<ConnectOutcome> {
  try {
    return { ok: true, written: await bridge.cardLink(drive, settings, replace) };
  } catch (err) {
    const message = (err instanceof Error ? err.message : String(err)).replace(/^Error: /, '');
    if (message.includes('HAS_SHOW')) return { ok: false, holdsShow: true };
    return { ok: false, holdsShow: false, message };
  }
}

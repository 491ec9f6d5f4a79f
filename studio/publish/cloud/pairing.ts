// Pairing a screen with this installation: by the code it shows, or by a connect card.
import type { Bridge } from '../../bridge/records';
import { connectSettings, writeConnectCard, type ConnectOutcome } from '../connect_card';
import { claim, create, DEFAULT_SCREEN_NAME, workspace } from './client';
import { CloudError } from './errors';
import { refreshScreens } from './screen_list';
import type { CloudScreen } from './types';

export const CODE_NOT_FOUND_MESSAGE =
  'No screen is showing that code right now. Look at the screen again and check each letter and number. (The screen makes a new code once a day.)';

const screenName = (name: string) => name.trim() || DEFAULT_SCREEN_NAME;

/** Pairs the screen that shows `code`. A wrong code fails with a message that says what to check. */
export async function pairByCode(code: string, name: string): Promise<CloudScreen> {
  try {
    const screen = await claim(code, screenName(name));
    void refreshScreens(true);
    return screen;
  } catch (err) {
    if (err instanceof CloudError && err.code === 'code_not_found') throw new CloudError(CODE_NOT_FOUND_MESSAGE, err.code, err.status, err.extra);
    throw err;
  }
}

export interface CardPairing {
  /** The screen that waits for its card; pass it back in on a retry so no second screen is made. */
  screen: CloudScreen;
  outcome: ConnectOutcome;
}

/** Makes a screen that waits for its connect card (unless one already waits) and writes the card. */
export async function pairByCard(
  bridge: Pick<Bridge, 'cardLink'>,
  drive: string,
  name: string,
  opts: { waiting?: CloudScreen | null; replace?: boolean } = {},
): Promise<CardPairing> {
  const screen = opts.waiting ?? (await create(screenName(name)));
  const minutes = await workspace().then((w) => w.poll_minutes, () => null);
  const outcome = await writeConnectCard(bridge, drive, connectSettings(screen.sync_url ?? '', minutes), opts.replace ?? false);
  void refreshScreens(true);
  return { screen, outcome };
}

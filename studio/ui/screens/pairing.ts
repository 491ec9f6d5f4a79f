// Connecting a screen: by the code it shows, or by a connect card the screen reads once.
import type { Bridge } from '../../bridge/records';
import { DEFAULT_SCREEN_NAME } from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import type { CloudScreen, WorkspaceInfo } from '../../publish/cloud/types';
import { connectSettings, HAS_SHOW_TEXT, writeConnectCard } from '../../publish/connect_card';

export const CODE_NOT_FOUND =
  'No screen is showing that code right now. Look at the screen again and check each letter and number. (The screen makes a new code once a day.)';

/** The name a new screen gets: the typed one trimmed, or the default. */
export function screenName(typed: string): string {
  return typed.trim() || DEFAULT_SCREEN_NAME;
}

/** The wording for a failed claim. */
export function claimError(err: unknown): string {
  return (err as { code?: unknown } | null)?.code === 'code_not_found' ? CODE_NOT_FOUND : messageOf(err);
}

export interface CardPairingDeps {
  create(name: string): Promise<CloudScreen>;
  workspace(): Promise<Pick<WorkspaceInfo, 'poll_minutes'>>;
  bridge: Pick<Bridge, 'cardLink'>;
}

export type CardPairing =
  | { ok: true; screen: CloudScreen }
  /** `screen` is the screen made so far (if any): the next try of the same dialog uses it again. */
  | { ok: false; screen: CloudScreen | null; holdsShow: boolean; message: string };

/**
 * Makes the screen (unless one already waits from an earlier try) and writes its connect card. A card
 * that holds a show is written only with `replace`.
 */
export async function pairByCard(deps: CardPairingDeps, name: string, drive: string, waiting: CloudScreen | null, replace: boolean): Promise<CardPairing> {
  let screen = waiting;
  if (!screen) {
    try {
      screen = await deps.create(screenName(name));
    } catch (err) {
      return { ok: false, screen: null, holdsShow: false, message: messageOf(err) };
    }
  }
  // A workspace that cannot be read leaves the screen's own default of two minutes.
  const minutes = await deps.workspace().then((w) => w.poll_minutes, () => null);
  const written = await writeConnectCard(deps.bridge, drive, connectSettings(screen.sync_url ?? '', minutes), replace);
  if (written.ok) return { ok: true, screen };
  return written.holdsShow
    ? { ok: false, screen, holdsShow: true, message: HAS_SHOW_TEXT }
    : { ok: false, screen, holdsShow: false, message: written.message };
}

// While the studio is open it keeps an eye on the screens, and tells once about each screen that
// went quiet: the card turns red, and one notice says which screen and since when.
import type { Store } from '../../model/store';
import { workspace } from './client';
import { hasKey } from './key';
import { DEFAULT_QUIET_MINUTES, hoursOfScreen, quietMinutesOf, quietSince, quietText } from './quiet';
import { refreshScreens, screenList, subscribeScreens } from './screen_list';
import type { CloudScreen } from './types';

/** The studio looks at the screens this often by itself while no page of screens does it faster. */
export const QUIET_POLL_MS = 60_000;
export const QUIET_TOAST_MS = 15_000;
export const QUIET_NOTICE_TITLE = 'A screen has gone quiet';

let quietMinutes = DEFAULT_QUIET_MINUTES;

/** The service's quiet time as last heard; the default until then. */
export function currentQuietMinutes(): number {
  return quietMinutes;
}

type WatchStore = Pick<Store, 'getState' | 'now' | 'toast'>;

/** When the screen is quiet now, the time it last reported; else null. */
export function screenQuietSince(store: Pick<Store, 'getState' | 'now'>, screen: CloudScreen): number | null {
  return quietSince(screen, hoursOfScreen(screen, store.getState()), quietMinutes, store.now());
}

/**
 * The notices to give for this list: one per screen for each stretch of quiet. `told` remembers the
 * last report each notice was about; a screen that reports again, or goes dark for the night, is
 * forgotten so that its next quiet is told again.
 */
export function quietNotices(list: readonly CloudScreen[], told: Map<string, number>, since: (s: CloudScreen) => number | null): string[] {
  const notices: string[] = [];
  const listed = new Set<string>();
  for (const screen of list) {
    listed.add(screen.id);
    const at = since(screen);
    if (at === null) told.delete(screen.id);
    else if (told.get(screen.id) !== at) {
      told.set(screen.id, at);
      notices.push(quietText(screen.name, at));
    }
  }
  for (const id of [...told.keys()]) if (!listed.has(id)) told.delete(id);
  return notices;
}

/**
 * `notify` also sends each notice as a notice of the desktop's own, seen while the window is behind
 * another; one that fails changes nothing (the toast is there).
 */
export function startQuietWatch(store: WatchStore, notify: (title: string, text: string) => Promise<void> = async () => {}): () => void {
  const told = new Map<string, number>();
  let settingsAsked = false;
  // Nothing is judged before the service said how long quiet is (or could not say it).
  let settingsKnown = false;
  let settingsFailed = false;
  let stopped = false;

  const askSettings = (): void => {
    if (settingsAsked || !hasKey(store.getState())) return;
    settingsAsked = true;
    workspace().then(
      (info) => {
        quietMinutes = quietMinutesOf(info);
        settingsKnown = true;
        check();
      },
      () => {
        // Asked again on the next round, not at once; the default holds meanwhile.
        settingsFailed = true;
        settingsKnown = true;
        check();
      },
    );
  };
  const check = (): void => {
    // A key made during this session (the first screen connected) is noticed with its first list.
    askSettings();
    // A list that could not be looked at again says nothing about now.
    if (stopped || !settingsKnown || screenList.error !== null || !screenList.list) return;
    for (const text of quietNotices(screenList.list, told, (s) => screenQuietSince(store, s))) {
      store.toast(text, 'bad', QUIET_TOAST_MS);
      notify(QUIET_NOTICE_TITLE, text).catch(() => undefined);
    }
  };
  const round = () => {
    if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
    if (settingsFailed) settingsAsked = settingsFailed = false;
    askSettings();
    if (hasKey(store.getState())) void refreshScreens(true);
  };

  const unsubscribe = subscribeScreens(check);
  round();
  const timer = setInterval(round, QUIET_POLL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
    unsubscribe();
  };
}

// What My screens and its dialogs do to a screen, with the notices the user sees afterwards.
import * as cloud from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import { refreshScreens } from '../../publish/cloud/screen_list';
import type { CloudScreen } from '../../publish/cloud/types';
import type { Store } from '../../model/store';
import type { Modal } from '../../model/types';
import { quoted } from './screen_words';

export const ACTION_TOAST_MS = 7000;

/** Runs a request on a screen: its notice on success and a fresh list, or the failure's message. */
export async function screenAction(store: Store, run: () => Promise<unknown>, success: string, kind: 'ok' | 'info'): Promise<boolean> {
  try {
    await run();
  } catch (err) {
    store.toast(messageOf(err), 'bad', ACTION_TOAST_MS);
    return false;
  }
  store.toast(success, kind, ACTION_TOAST_MS);
  void refreshScreens(true);
  return true;
}

export function identifyScreen(store: Store, screen: CloudScreen): Promise<boolean> {
  return screenAction(store, () => cloud.identify(screen.id), `${quoted(screen.name)} shows its name within a few seconds.`, 'ok');
}

export function takeMessageOff(store: Store, screen: CloudScreen): Promise<boolean> {
  return screenAction(
    store,
    async () => {
      await cloud.clearMessage(screen.id);
      store.update((d) => {
        if (d.prefs.msgs) delete d.prefs.msgs[screen.id];
      }, false);
    },
    `Your message will be gone from ${quoted(screen.name)} within a few seconds.`,
    'info',
  );
}

/** Asks calmly first; disconnecting leaves the screen playing what it has. */
export function askDisconnect(store: Store, screen: CloudScreen): void {
  store.setUi({
    modal: {
      type: 'confirm',
      title: `Disconnect ${quoted(screen.name)}?`,
      text: 'The screen keeps playing what it has now. You will no longer be able to put a new show on it from this computer. You can connect it again later with a new code.',
      yes: 'Yes, disconnect it',
      no: 'Keep it connected',
      calm: true,
      onYes: () => {
        store.setUi({ modal: null });
        void screenAction(store, () => cloud.remove(screen.id), `${quoted(screen.name)} is no longer connected. It keeps playing what it has.`, 'info');
      },
    },
  });
}

/** The publish dialog for one show, going over the internet to one screen. */
export function publishToScreen(showId: string, screenId: string): Modal {
  return { type: 'publish', showId, via: 'cloud', screenIds: [screenId] };
}

/** Sending a show to one screen: the only show with slides goes at once, else the user picks one. */
export function sendShowTo(store: Store, screen: Pick<CloudScreen, 'id' | 'name'>): void {
  const shows = store.getState().shows.filter((s) => s.slides.length > 0);
  if (shows.length === 1) store.setUi({ modal: publishToScreen(shows[0].id, screen.id) });
  else store.setUi({ modal: { type: 'chooseShow', screenId: screen.id, screenName: screen.name } });
}

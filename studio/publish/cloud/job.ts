// The cloud job of the publish dialog: package, check the service's limits, send, tell the screens.
import type { Store } from '../../model/store';
import type { ProjectDocument } from '../../model/types';
import { byteSize } from '../../model/wording';
import type { PublishSession } from '../session';
import { cloudStore, mediaUrl, workspace } from './client';
import { CloudError } from './errors';
import { ensureKey } from './key';
import { refreshScreens } from './screen_list';
import { sendToScreens } from './send';

export const KEEP_OPEN_NOTE = 'Keep Studio open until this finishes. Big videos take a few minutes.';
export const NOT_TAKEN_MESSAGE = 'The screen did not take the show. Try again in a minute.';
export const SENT_KEPT = 3;

export function cloudSteps(screens: number): string[] {
  return ['Getting your slides ready', 'Sending them over the internet', screens === 1 ? 'Telling your screen' : `Telling your ${screens} screens`];
}

export function tooBigMessage(slide: number, size: number, limit: number): string {
  return (
    `The video on slide ${slide} is too big to send over the internet (${byteSize(size)}; the most is ${byteSize(limit)}). ` +
    'Use a shorter video, or put this show on a memory card or USB stick: there is no limit that way.'
  );
}

/** The show goes first in each screen's list of shows sent to it; the same show stands there once. */
export function noteSent(doc: ProjectDocument, screenIds: string[], showId: string, at: number): void {
  const sent = { ...(doc.prefs.sent ?? {}) };
  for (const id of screenIds) sent[id] = [{ showId, at }, ...(sent[id] ?? []).filter((r) => r.showId !== showId)].slice(0, SENT_KEPT);
  doc.prefs.sent = sent;
}

class Stale extends Error {}

export async function runCloudJob(session: PublishSession, screenIds: string[]): Promise<void> {
  const { bridge, store, showId } = session.deps;
  const job = session.begin('cloud', cloudSteps(screenIds.length));
  const stale = () => session.job !== job;
  const live = () => {
    if (stale()) throw new Stale();
  };
  try {
    const pkg = await session.packageStep();
    live();
    session.runStep(1, { progress: 0, detail: '' });
    const info = await workspace();
    live();
    const limit = info.limits?.file_bytes;
    if (typeof limit === 'number') {
      const at = pkg.files.findIndex((f) => f.size > limit);
      if (at >= 0) throw new Error(tooBigMessage(at + 1, pkg.files[at].size, limit));
    }
    const secret = ensureKey(cloudStore());
    const show = store.getState().shows.find((s) => s.id === showId);
    const result = await sendToScreens({
      pkg,
      name: show?.name ?? pkg.show.name,
      screenIds,
      upload: (file, onProgress) => bridge.upload(pkg.stage, file.name, mediaUrl(file.sha256), secret, onProgress),
      stopRequested: () => session.stopped || stale(),
      onProgress: (p) => {
        if (stale()) return;
        if (p.phase === 'upload') {
          session.changeStep(1, { progress: p.total > 0 ? p.done / p.total : 1, detail: p.total > 0 ? `${Math.round((p.done / p.total) * 100)}% sent` : '' });
        } else if (p.phase === 'publish') {
          if (session.steps[2]?.state !== 'run') session.runStep(2, { progress: 0 });
          session.changeStep(2, { progress: p.total > 0 ? p.done / p.total : 1 });
        }
      },
    });
    live();
    if (result.sent.length === 0) throw new Error(result.failures[0]?.message ?? NOT_TAKEN_MESSAGE);
    session.steps = session.steps.map((s) => ({ ...s, state: 'ok', progress: 1 }));
    session.changeStep(1, { detail: result.files > 0 ? 'All sent' : 'Already there from last time' });
    session.record({ version: pkg.version, via: 'cloud', screens: result.sent });
    (store as Store).update((d) => noteSent(d, result.sent, showId, store.now()), false);
    session.result = { kind: 'cloud', sent: result.sent, failures: result.failures, version: pkg.version };
    session.phase = 'done';
    session.changed();
    void refreshScreens(true);
  } catch (err) {
    if (err instanceof Stale || stale() || (err instanceof CloudError && err.code === 'stopped')) return;
    session.fail(err);
  }
}

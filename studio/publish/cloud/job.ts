// The cloud job of the publish dialog: package, check the service's limits, send, tell the screens.
import type { Store } from '../../model/store';
import type { ProjectDocument } from '../../model/types';
import { byteSize } from '../../model/wording';
import type { PublishSession } from '../session';
import { cloudStore, mediaUrl, workspace } from './client';
import { CloudError } from './errors';
import { ensureKey } from './key';
import { refreshScreens, screenList } from './screen_list';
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

/** A cloud job's own account of the send, which outlives a stop. */
export interface CloudRun {
  /** A request that can make a screen take the show may be under way (not only an upload). */
  telling: boolean;
  /** Screens that took the show so far. */
  taken: string[];
  /** Set by "Stop" while `telling`: the job itself says what happened once its requests end. */
  stoppedWhileTelling: boolean;
  /** The job number right after the stop: a later job's record is not overwritten. */
  jobAtStop: number;
}

export const STOPPED_NOTHING_SENT = 'Stopped. Your screen keeps what it had.';

const quoted = (name: string) => `\u201c${name}\u201d`;

/** The screens by name ("“Window” and “Door”"), or by count where there are many or a name is not known. */
function screenWords(names: (string | null)[], chosen: number): string {
  const n = names.length;
  if (n > 3 || names.some((name) => name === null)) {
    if (n === chosen) return n === 1 ? 'your screen' : n === 2 ? 'both of your screens' : `all ${n} of your screens`;
    return n === 1 ? 'one of your screens' : `${n} of your screens`;
  }
  const q = (names as string[]).map(quoted);
  return q.length === 1 ? q[0] : `${q.slice(0, -1).join(', ')} and ${q.at(-1)}`;
}

/** What a stop says once it is known which of the chosen screens took the show anyway (null: name not known). */
export function stoppedMessage(taken: (string | null)[], chosen: number): string {
  const n = taken.length;
  if (n === 0) return STOPPED_NOTHING_SENT;
  const who = screenWords(taken, chosen);
  const has = n === 1 ? 'has' : 'have';
  if (n >= chosen) return `Stopped, but ${who} already ${has} the new show.`;
  const others = chosen - n === 1 ? 'your other screen keeps what it had' : 'your other screens keep what they had';
  return `Stopped. ${who.charAt(0).toUpperCase()}${who.slice(1)} ${has} the new show; ${others}.`;
}

const screenName = (id: string) => screenList.list?.find((s) => s.id === id)?.name ?? null;

export async function runCloudJob(session: PublishSession, screenIds: string[]): Promise<void> {
  const { bridge, store, showId } = session.deps;
  const job = session.begin('cloud', cloudSteps(screenIds.length));
  const run: CloudRun = { telling: false, taken: [], stoppedWhileTelling: false, jobAtStop: 0 };
  session.cloudRun = run;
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
      onTaken: (id) => run.taken.push(id),
      onProgress: (p) => {
        run.telling = p.phase !== 'upload';
        if (stale()) return;
        if (p.phase === 'upload') {
          session.changeStep(1, { progress: p.total > 0 ? p.done / p.total : 1, detail: p.total > 0 ? `${Math.round((p.done / p.total) * 100)}% sent` : '' });
        } else if (p.phase === 'publish') {
          if (session.steps[2]?.state !== 'run') session.runStep(2, { progress: 0 });
          session.changeStep(2, { progress: p.total > 0 ? p.done / p.total : 1 });
        }
      },
    });
    run.telling = false;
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
    run.telling = false;
    if (run.stoppedWhileTelling) return await stoppedAfterTelling(session, run, screenIds, showId);
    if (err instanceof Stale || stale() || (err instanceof CloudError && err.code === 'stopped')) return;
    session.fail(err);
  } finally {
    if (session.cloudRun === run) session.cloudRun = null;
  }
}

/**
 * "Stop" came while screens were being told: those that took the show have it, so it is recorded
 * as sent to them, and the note says which they are.
 */
async function stoppedAfterTelling(session: PublishSession, run: CloudRun, screenIds: string[], showId: string): Promise<void> {
  const { store } = session.deps;
  const taken = screenIds.filter((id) => run.taken.includes(id));
  if (taken.length > 0) {
    // A job started after the stop keeps its own record of the show.
    if (session.job === run.jobAtStop && session.pkg) session.record({ version: session.pkg.version, via: 'cloud', screens: taken });
    (store as Store).update((d) => noteSent(d, taken, showId, store.now()), false);
    // The list now says what the screens were sent, and gives their names.
    await refreshScreens(true);
  }
  store.toast(stoppedMessage(taken.map(screenName), screenIds.length), 'info');
}

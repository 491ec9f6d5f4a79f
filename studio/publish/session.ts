// What the publish dialog does while it is open: its phase, the step list of the running job, the
// package it built, and the card and folder jobs. No DOM here, so it can be tested on its own.
import type { Bridge, DriveRecord, ProgressMessage, WriteResult } from '../bridge/records';
import type { Store } from '../model/store';
import type { LibraryEntry, PublishedRecord, Show, Slide } from '../model/types';
import { count } from '../model/wording';
import { driveName } from './drive_words';
import { runCloudJob, STOPPED_NOTHING_SENT, type CloudRun } from './cloud/job';
import type { SendFailure } from './cloud/send';
import { addExtras, buildPackage, type PackageProgress, type PackageUnderWay, type PictureMaker, type ShowPackage } from './package';

export type Phase = 'choose' | 'work' | 'error' | 'done';
export type StepState = 'wait' | 'run' | 'ok';
export type JobKind = 'card' | 'folder' | 'cloud';

export interface Step {
  label: string;
  state: StepState;
  detail: string;
  progress: number | null;
}

export interface CardResult {
  kind: 'card';
  letter: string;
  name: string;
  slides: number;
  /** null: not tried (a drive that is not removable). */
  ejected: boolean | null;
}

export interface FolderResult {
  kind: 'folder';
  path: string;
}

export interface CloudResult {
  kind: 'cloud';
  /** The screens that took the show, in the order chosen. */
  sent: string[];
  failures: SendFailure[];
  version: string;
}

export type JobResult = CardResult | FolderResult | CloudResult;

export interface SessionDeps {
  bridge: Bridge;
  store: Store;
  showId: string;
  picture: PictureMaker;
  /** The slide's picture when the renderer has it made already. */
  made?: (slide: Slide, show: Show, library: Record<string, LibraryEntry>) => Uint8Array | null;
  /** Loads the pictures and fonts a slide needs (the renderer's), so drawing it later waits for nothing. */
  prepare?: (slide: Slide, library: Record<string, LibraryEntry>) => Promise<unknown>;
}

/** The package step's words change at most this often: each new text lays out and repaints the window. */
const WORDS_EVERY_MS = 250;
/**
 * Changes within a step are drawn at most this often. While a card is written, the slides being
 * drawn and the copy change the steps some 40 times a second, and drawing each change took a fifth
 * of the window's thread from drawing the slides.
 */
export const PROGRESS_DRAWN_EVERY_MS = 100;

/** A package being built, while the dialog waits or for a job. */
interface Building {
  done: Promise<ShowPackage>;
  /** Set once the videos are staged: a card write can follow the stage from then on. */
  underWay: PackageUnderWay | null;
  /** The job waiting to follow the stage. */
  follow: ((pkg: PackageUnderWay) => void) | null;
  stopped: boolean;
}

const cleanMessage = (err: unknown) => (err instanceof Error ? err.message : String(err)).replace(/^Error: /, '');

export class PublishSession {
  phase: Phase = 'choose';
  steps: Step[] = [];
  error = '';
  result: JobResult | null = null;
  kind: JobKind | null = null;
  pkg: ShowPackage | null = null;
  job = 0;
  stopped = false;
  /** The cloud job under way, while there is one. */
  cloudRun: CloudRun | null = null;
  ejecting = false;
  private building: Building | null = null;
  /** The package step's latest progress, shown when a job joins a build already under way. */
  private packing: Partial<Step> = { progress: 0 };
  /** A drawing of step changes that is due. */
  private drawing: ReturnType<typeof setTimeout> | null = null;
  /** Every stage this dialog's builds began: removed when it closes. */
  private stages = new Set<string>();

  constructor(
    readonly deps: SessionDeps,
    public changed: () => void,
  ) {}

  /**
   * Builds the package while the user chooses the way and the drive: the slides are drawn and
   * staged meanwhile, and the job that follows takes the package as far as it has got. Stops when
   * the dialog closes.
   */
  buildAhead(): void {
    if (this.pkg || this.building) return;
    const { store, showId, prepare } = this.deps;
    const { shows, library } = store.getState();
    const show = shows.find((s) => s.id === showId);
    if (!show) return;
    // Loading goes on beside the page, so every picture is asked for at once.
    if (prepare) for (const slide of show.slides) if (slide.type !== 'video') prepare(slide, library).catch(() => {});
    this.startBuilding().done.catch(() => {}); // a job that joins it is told
  }

  /** Stops a build that no job waits for (the dialog closes). */
  stopBuilding(): void {
    if (this.building && this.phase !== 'work') this.building.stopped = true;
  }

  /**
   * The dialog closes: a build that no job waits for stops, and once it has, the stages this dialog
   * filled are removed (a package of dozens of pictures would otherwise lie on disk for a day). A
   * job still running keeps its stage; the daily sweep takes that one.
   */
  async close(): Promise<void> {
    this.stopBuilding();
    if (this.phase === 'work') return;
    await this.building?.done.catch(() => {});
    for (const stage of this.stages) await this.deps.bridge.stageRemove(stage).catch(() => {});
    this.stages.clear();
  }

  private startBuilding(): Building {
    const { bridge, store, showId, picture, made } = this.deps;
    const building: Building = { done: Promise.resolve(null as never), underWay: null, follow: null, stopped: false };
    let wordsAt = -Infinity;
    const onProgress = (p: PackageProgress) => {
      const now = Date.now();
      const patch: Partial<Step> = { progress: p.progress };
      if (now - wordsAt >= WORDS_EVERY_MS || p.progress >= 1) {
        patch.detail = p.label;
        wordsAt = now;
      }
      this.packing = { ...this.packing, ...patch };
      if (this.building === building && this.phase === 'work') this.changeStep(0, patch);
    };
    building.done = (async () => {
      const show = store.getState().shows.find((s) => s.id === showId);
      if (!show) throw new Error('This show is no longer there.');
      // A host that does not answer leaves "dev".
      const version = bridge.info().then((info) => info.version || 'dev', () => 'dev');
      return buildPackage(show, store.getState().library, version, onProgress, {
        host: bridge,
        picture,
        made,
        stopped: () => building.stopped,
        onUnderWay: (early) => {
          building.underWay = early;
          this.stages.add(early.stage);
          building.follow?.(early);
        },
      });
    })();
    this.building = building;
    this.packing = { progress: 0, detail: '' };
    return building;
  }

  /** Starts a job: the first step runs, the others wait. Answers the job's number. */
  begin(kind: JobKind, labels: string[]): number {
    this.kind = kind;
    this.phase = 'work';
    this.error = '';
    this.result = null;
    this.steps = labels.map((label, i) => ({ label, state: i === 0 ? 'run' : 'wait', detail: '', progress: null }));
    this.stopped = false;
    this.changed();
    return ++this.job;
  }

  /** Runs step i; every earlier step not yet done counts as done. */
  runStep(i: number, patch: Partial<Step> = {}): void {
    this.steps = this.steps.map((s, at) => {
      if (at < i && s.state !== 'ok') return { ...s, state: 'ok', progress: 1 };
      if (at === i) return { ...s, state: 'run', ...patch };
      return s;
    });
    this.changed();
  }

  /** Changes step i; the change is drawn within PROGRESS_DRAWN_EVERY_MS, together with any that follow it. */
  changeStep(i: number, patch: Partial<Step>): void {
    this.steps = this.steps.map((s, at) => (at === i ? { ...s, ...patch } : s));
    this.drawing ??= setTimeout(() => {
      this.drawing = null;
      this.changed();
    }, PROGRESS_DRAWN_EVERY_MS);
  }

  fail(err: unknown): void {
    this.phase = 'error';
    this.error = cleanMessage(err);
    this.changed();
  }

  tryAgain(): void {
    this.phase = 'choose';
    this.changed();
  }

  /** The package step: built once per dialog (begun when it opened), reused by every later job. */
  async packageStep(onUnderWay?: (pkg: PackageUnderWay) => void): Promise<ShowPackage> {
    if (!this.pkg) {
      const building = this.building && !this.building.stopped ? this.building : this.startBuilding();
      this.runStep(0, this.packing);
      building.follow = onUnderWay ?? null;
      if (building.underWay) onUnderWay?.(building.underWay);
      try {
        this.pkg = await building.done;
      } finally {
        // A build that failed is begun afresh, in a new stage, by the next job.
        if (this.building === building) this.building = null;
      }
    }
    this.changeStep(0, { state: 'ok', progress: 1, detail: `${count(this.pkg.files.length, 'slide')} ready` });
    return this.pkg;
  }

  record(published: Omit<PublishedRecord, 'at'>): void {
    const { store, showId } = this.deps;
    store.update((d) => {
      const show = d.shows.find((s) => s.id === showId);
      if (show) show.published = { at: store.now(), ...published };
      d.prefs.lastVia = published.via === 'cloud' ? 'cloud' : 'card';
    });
  }

  async card(drive: DriveRecord): Promise<void> {
    const { bridge } = this.deps;
    const name = driveName(drive);
    this.begin('card', ['Getting your slides ready', `Copying them onto ${name}`, 'Checking that every slide copied properly']);
    const serial = typeof drive.serial === 'number' ? drive.serial : null;
    let packing = true;
    const onProgress = (m: ProgressMessage) => {
      const fraction = m.total > 0 ? m.done / m.total : 0;
      // While the slides are still being drawn the copy runs beside that step.
      if (m.phase === 'copy') this.changeStep(1, packing ? { state: 'run', progress: fraction } : { progress: fraction });
      else if (m.phase === 'verify' && this.steps[2]?.state === 'run') this.changeStep(2, { progress: fraction });
      else if (m.phase === 'verify') this.runStep(2, { progress: fraction });
    };
    // A package built by this job goes onto the card while its pictures are still being drawn.
    let writing: Promise<WriteResult> | null = null;
    let stage = '';
    try {
      let pkg: ShowPackage;
      try {
        pkg = await this.packageStep((early) => {
          stage = early.stage;
          writing = bridge.cardWrite(early.stage, drive.letter, onProgress, serial, { names: early.names, estimate: early.estimate });
          writing.catch(() => {}); // awaited below
        });
        packing = false;
        this.runStep(1, { progress: this.steps[1]?.progress ?? 0 });
        await addExtras(bridge, pkg);
      } catch (err) {
        // The card keeps its show: the write that followed the package stops before the swap.
        if (writing) {
          await bridge.stageAbandon(stage).catch(() => {});
          await (writing as Promise<WriteResult>).catch(() => {});
        }
        throw err;
      }
      await (writing ?? bridge.cardWrite(pkg.stage, drive.letter, onProgress, serial));
      this.runStep(2);
      this.changeStep(2, { state: 'ok', progress: 1, detail: 'Every slide is on it and reads back correctly' });
      this.record({ version: pkg.version, via: 'card', drive: drive.letter });
      let ejected: boolean | null = null;
      if (drive.removable) ejected = await bridge.eject(drive.letter).catch(() => false);
      this.result = { kind: 'card', letter: drive.letter, name, slides: pkg.files.length, ejected };
      this.phase = 'done';
      this.changed();
    } catch (err) {
      this.fail(err);
    }
  }

  async folder(): Promise<void> {
    const { bridge } = this.deps;
    this.begin('folder', ['Getting your slides ready', 'Saving the folder']);
    try {
      const pkg = await this.packageStep();
      this.runStep(1);
      await addExtras(bridge, pkg);
      const path = await bridge.exportFolder(pkg.stage);
      if (path === null) {
        this.phase = 'choose';
        this.changed();
        return;
      }
      this.changeStep(1, { state: 'ok', progress: 1 });
      this.record({ version: pkg.version, via: 'folder' });
      this.result = { kind: 'folder', path };
      this.phase = 'done';
      this.changed();
    } catch (err) {
      this.fail(err);
    }
  }

  /** Sends the show over the internet to the chosen screens. */
  cloud(screenIds: string[]): Promise<void> {
    return runCloudJob(this, screenIds);
  }

  /** "Stop": the running cloud job turns stale and the dialog goes back to the choice. */
  stop(): void {
    const run = this.cloudRun;
    this.stopped = true;
    this.job++;
    this.phase = 'choose';
    // While screens are being told, the job says which took the show once its request has ended.
    if (run?.telling) Object.assign(run, { stoppedWhileTelling: true, jobAtStop: this.job });
    else this.deps.store.toast(STOPPED_NOTHING_SENT, 'info');
    this.changed();
  }

  /** "Make it safe to take out" on the result screen. */
  async ejectAgain(): Promise<void> {
    const result = this.result;
    if (!result || result.kind !== 'card' || this.ejecting) return;
    this.ejecting = true;
    this.changed();
    const ejected = await this.deps.bridge.eject(result.letter).catch(() => false);
    this.ejecting = false;
    this.result = { ...result, ejected };
    this.changed();
  }
}

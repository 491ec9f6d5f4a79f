// What the publish dialog does while it is open: its phase, the step list of the running job, the
// package it built, and the card and folder jobs. No DOM here, so it can be tested on its own.
import type { Bridge, DriveRecord, ProgressMessage, WriteResult } from '../bridge/records';
import type { Store } from '../model/store';
import type { LibraryEntry, PublishedRecord, Show, Slide } from '../model/types';
import { count } from '../model/wording';
import { driveName } from './drive_words';
import { runCloudJob } from './cloud/job';
import type { SendFailure } from './cloud/send';
import { addExtras, buildPackage, type PackageUnderWay, type PictureMaker, type ShowPackage } from './package';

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

/** Slides drawn ahead while the dialog waits: the renderer keeps 60 published pictures. */
const DRAWN_AHEAD = 40;
/** Lets the page handle input and draw a frame between two slides drawn ahead. */
const pageTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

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
  ejecting = false;
  /** Counts runs of `drawAhead`; a run that is no longer the latest stops. */
  private aheadRun = 0;

  constructor(
    readonly deps: SessionDeps,
    public changed: () => void,
  ) {}

  /**
   * While the user chooses the way and the drive, draws the show's pictures into the renderer's
   * cache, where the package finds them. Stops when a job starts or the dialog closes.
   */
  async drawAhead(): Promise<void> {
    const run = ++this.aheadRun;
    const { store, showId, picture, prepare } = this.deps;
    const { shows, library } = store.getState();
    const show = shows.find((s) => s.id === showId);
    if (!show || this.pkg) return;
    const slides = show.slides.filter((s) => s.type !== 'video').slice(0, DRAWN_AHEAD);
    // Loading goes on beside the page, so every picture is asked for at once.
    if (prepare) for (const slide of slides) prepare(slide, library).catch(() => {});
    // Two at a time: one slide is drawn while the other waits for its pictures or its encoding.
    let next = 0;
    const lane = async () => {
      while (next < slides.length) {
        const slide = slides[next++];
        await pageTurn();
        if (run !== this.aheadRun || this.phase !== 'choose') return;
        // A slide that cannot be drawn is told by the job, with its number.
        await picture(slide, show, library).catch(() => {});
      }
    };
    await Promise.all([lane(), lane()]);
  }

  /** Stops drawing ahead (the dialog closes). */
  stopDrawingAhead(): void {
    this.aheadRun++;
  }

  /** Starts a job: the first step runs, the others wait. Answers the job's number. */
  begin(kind: JobKind, labels: string[]): number {
    this.aheadRun++;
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

  changeStep(i: number, patch: Partial<Step>): void {
    this.steps = this.steps.map((s, at) => (at === i ? { ...s, ...patch } : s));
    this.changed();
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

  /** The package step: built once per dialog, reused by every later job. */
  async packageStep(onUnderWay?: (pkg: PackageUnderWay) => void): Promise<ShowPackage> {
    const { bridge, store, showId, picture, made } = this.deps;
    if (!this.pkg) {
      this.runStep(0, { progress: 0 });
      const show = store.getState().shows.find((s) => s.id === showId);
      if (!show) throw new Error('This show is no longer there.');
      let version = 'dev';
      try {
        version = (await bridge.info()).version || 'dev';
      } catch {
        // a host that does not answer leaves "dev"
      }
      this.pkg = await buildPackage(show, store.getState().library, version, (p) => this.changeStep(0, { detail: p.label, progress: p.progress }), {
        host: bridge,
        picture,
        made,
        onUnderWay,
      });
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
    this.stopped = true;
    this.job++;
    this.phase = 'choose';
    this.deps.store.toast('Stopped. Your screen keeps what it had.', 'info');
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

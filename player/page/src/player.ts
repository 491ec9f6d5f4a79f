// Plays one show at a time on the page: each slide is made ready before its turn and fades in over
// the one before; if the next one is not ready yet, the one on screen stays. A new show waits for
// the end of the slide on screen and for its own first slide to be ready. Night hours and times
// when no slide is set to show leave the screen dark.
import { FADE_CLEANUP_MS, Playback } from '../../../studio/playback/schedule';
import { FadeStage } from '../../../studio/playback/stage';
import { firstFrame, prepare, type Prepared } from './slides';
import type { ShowItem, ShowSettings } from './show';
import { clockTrusted, isNight, nextTurn, type Dark } from './timing';
import { builtAt } from './show';
import type { Report } from './source';

export interface LoadedShow {
  key: string;
  version: string | null;
  settings: ShowSettings;
  items: ShowItem[];
  url(file: string): string;
}

export interface PlayerClock {
  /** The time the schedule goes by (ms since 1970). */
  now(): number;
  lastGood(): number | null;
}

/** A file that would not open is left out for this long before it is tried again. */
const BROKEN_MS = 60_000;
/** A video whose picture has not moved for this long is taken as ended. */
const STALL_MS = 10_000;
/** How often the slide to come is worked out again while one is on screen. */
const LOOK_AHEAD_MS = 2000;

const steady = { now: () => performance.now() };

export class ShowPlayer {
  private active: LoadedShow | null = null;
  private pending: LoadedShow | null = null;
  private engine: Playback<ShowItem> | null = null;
  private current: Prepared | null = null;
  private ahead: { show: LoadedShow; slide: Prepared } | null = null;
  private aheadCheckedAt = -Infinity;
  private lastIndex = -1;
  private dark: Dark | null = null;
  private broken = new Map<string, number>();
  private stall = { time: -1, since: 0 };
  private readonly stage: FadeStage;
  private readonly layers = new WeakMap<HTMLElement, Prepared>();
  private lastReport = '';

  constructor(
    box: HTMLElement,
    private readonly clock: PlayerClock,
    private readonly onReport: (report: Report) => void,
    private readonly onActive: (show: LoadedShow | null) => void = () => undefined,
    /** Whether a slide that comes onto an empty screen fades in over what lies under it. */
    fadeFirst: () => boolean = () => false,
  ) {
    this.stage = new FadeStage(box, fadeFirst);
  }

  /** What is on screen, as the program reports it. */
  get report(): Report {
    return {
      version: this.active ? this.active.version : null,
      dark: this.active !== null && this.dark !== null,
      night: this.active !== null && this.dark === 'night',
      slide: this.current?.item.file ?? null,
    };
  }

  get darkness(): Dark | null {
    return this.active ? this.dark : null;
  }

  /** The show to play; a new one takes over at the next slide boundary. */
  setShow(show: LoadedShow | null): void {
    if (!show) {
      this.stop();
      return;
    }
    if (this.active && show.key === this.active.key) {
      this.dropPending();
      return;
    }
    if (this.pending && show.key === this.pending.key) return;
    if (!this.active) {
      this.activate(show);
    } else {
      this.dropPending();
      this.pending = show;
      this.aheadCheckedAt = -Infinity;
    }
    this.tick();
  }

  /** Takes everything off the screen. */
  stop(): void {
    this.stage.clear((el) => this.release(el));
    this.current = null;
    this.dropAhead();
    this.active = null;
    this.pending = null;
    this.engine = null;
    this.dark = null;
    this.onActive(null);
    this.sendReport();
  }

  tick(): void {
    const show = this.pending ?? this.active;
    if (!show) return;
    const now = this.clock.now();
    const trusted = clockTrusted(now, this.clock.lastGood(), builtAt(show.settings.version));
    if (trusted && isNight(show.settings.schedule, new Date(now))) {
      this.goDark('night');
      return;
    }
    this.watchVideo();
    const due = !this.current || (this.engine?.due() ?? true);
    if (!due) {
      this.lookAhead(now);
      return;
    }
    const fromStart = show !== this.active || !this.current;
    const after = show !== this.active ? -1 : this.current ? this.engine!.index : this.lastIndex;
    const turn = nextTurn(show.items, show.settings, after, now, this.clock.lastGood(), (item) => this.isBroken(show, item));
    if (turn.dark) {
      this.goDark('nothing');
      return;
    }
    const item = show.items[turn.next];
    if (!fromStart && this.current && this.current.item === item) {
      this.again();
      return;
    }
    const slide = this.ready(show, item);
    if (slide.state === 'loading') return; // the slide on screen stays until the next one is ready
    if (slide.state === 'failed') {
      this.broken.set(show.url(item.file), performance.now() + BROKEN_MS);
      this.dropAhead();
      this.tick();
      return;
    }
    this.present(show, turn.next, slide);
  }

  private activate(show: LoadedShow): void {
    this.active = show;
    this.pending = null;
    this.engine = new Playback(show.items, steady);
    this.lastIndex = -1;
    this.onActive(show);
  }

  private present(show: LoadedShow, index: number, slide: Prepared): void {
    if (show !== this.active) this.activate(show);
    this.ahead = null;
    this.engine!.goTo(index);
    this.layers.set(slide.layer, slide);
    // A video fades in once its first frame is really on screen; until then the slide before stays.
    if (slide.video) this.startVideo(slide);
    this.stage.show(slide.layer, show.settings.transitionMs, (el) => this.release(el), slide.video ? firstFrame(slide.video) : undefined);
    this.current = slide;
    this.dark = null;
    this.lastIndex = index;
    this.engine!.shown();
    this.aheadCheckedAt = -Infinity;
    this.sendReport();
  }

  /** The only slide that may show stays; a video starts again from its beginning. */
  private again(): void {
    const video = this.current?.video;
    if (video) {
      video.currentTime = 0;
      void video.play().catch(() => undefined);
    }
    this.stall = { time: -1, since: performance.now() };
    this.engine!.shown();
  }

  private startVideo(slide: Prepared): void {
    const video = slide.video!;
    const ended = () => {
      if (this.current === slide) this.engine?.videoEnded();
    };
    video.addEventListener('ended', ended);
    video.addEventListener('error', () => {
      this.broken.set(slide.url, performance.now() + BROKEN_MS);
      ended();
    });
    this.stall = { time: -1, since: performance.now() };
    void video.play().catch(() => {
      // Sound may not be allowed to start on its own: play without it rather than not at all.
      video.muted = true;
      void video.play().catch(ended);
    });
  }

  /** A video that stopped moving (a damaged file, a stuck decoder) gives way to the next slide. */
  private watchVideo(): void {
    const video = this.current?.video;
    if (!video || video.ended || video.paused) return;
    const t = performance.now();
    if (video.currentTime !== this.stall.time) this.stall = { time: video.currentTime, since: t };
    else if (t - this.stall.since > STALL_MS) this.engine?.videoEnded();
  }

  /** Starts making the slide to come ready while the one on screen plays. */
  private lookAhead(now: number): void {
    const t = performance.now();
    // Not during a fade: decoding the next picture then would cost the fade its frames.
    if (this.active && this.engine!.elapsed() < this.active.settings.transitionMs + FADE_CLEANUP_MS) return;
    if (t - this.aheadCheckedAt < LOOK_AHEAD_MS) return;
    this.aheadCheckedAt = t;
    const show = this.pending ?? this.active!;
    const after = show === this.active ? this.engine!.index : -1;
    const turn = nextTurn(show.items, show.settings, after, now, this.clock.lastGood(), (item) => this.isBroken(show, item));
    if (turn.dark) return;
    const item = show.items[turn.next];
    if (show === this.active && item === this.current?.item) return;
    this.ready(show, item);
  }

  /** The slide made ready ahead, started now when another one was being prepared. */
  private ready(show: LoadedShow, item: ShowItem): Prepared {
    if (this.ahead && this.ahead.show === show && this.ahead.slide.item === item) return this.ahead.slide;
    this.dropAhead();
    const slide = prepare(item, show.url(item.file), show.settings, () => {
      if (this.ahead?.slide !== slide) return;
      // A picture waits on the stage, invisible, so that its fade has nothing left to draw.
      if (slide.state === 'ready' && !slide.video && this.current) this.stage.standBy(slide.layer);
      this.tick();
    });
    this.ahead = { show, slide };
    return slide;
  }

  private goDark(why: Dark): void {
    const promoted = this.pending !== null;
    if (this.pending) {
      // Nothing is on screen to finish: the new show takes over at once.
      this.dropAhead();
      this.activate(this.pending);
    }
    if (!promoted && this.dark === why && !this.current) return;
    this.stage.clear((el) => this.release(el));
    this.current = null;
    this.dark = why;
    this.sendReport();
  }

  private isBroken(show: LoadedShow, item: ShowItem): boolean {
    const until = this.broken.get(show.url(item.file));
    return until !== undefined && until > performance.now();
  }

  private dropPending(): void {
    if (this.ahead && this.ahead.show === this.pending) this.dropAhead();
    this.pending = null;
  }

  private dropAhead(): void {
    if (this.ahead) this.stage.withdraw(this.ahead.slide.layer);
    this.ahead?.slide.drop();
    this.ahead = null;
  }

  private release(layer: HTMLElement): void {
    this.layers.get(layer)?.drop();
  }

  private sendReport(): void {
    const report = this.report;
    const text = JSON.stringify(report);
    if (text === this.lastReport) return;
    this.lastReport = text;
    this.onReport(report);
  }

  /** Sends the last report again (the program may have started anew). */
  repeatReport(): void {
    this.lastReport = '';
    this.sendReport();
  }
}

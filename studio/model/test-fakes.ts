// Stand-ins for the store's surroundings, used by the model's tests and benchmark.

import type { DesignKit, ThemeColours } from './design-kit';
import type { Clock, LoadStateAnswer, StoreHost } from './host';
import { newElementId } from './ids';
import type { DesignDoc } from './types';

/** A clock whose time moves only when told; timers run in time order. */
export class ManualClock implements Clock {
  private timers: Array<{ id: number; at: number; run: () => void }> = [];
  private nextId = 1;
  constructor(public time = 1_700_000_000_000) {}
  now(): number {
    return this.time;
  }
  setTimeout(run: () => void, ms: number): number {
    const id = this.nextId++;
    this.timers.push({ id, at: this.time + ms, run });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.timers = this.timers.filter((t) => t.id !== handle);
  }
  pending(): number {
    return this.timers.length;
  }
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((t) => t !== due);
      this.time = due.at;
      due.run();
    }
    this.time = end;
  }
}

interface Deferred {
  text: string;
  resolve: () => void;
  reject: (err: Error) => void;
}

/** A host that records what the store sends. With `holdSaves`, each save waits to be released. */
export class FakeHost implements StoreHost {
  saved: string[] = [];
  landed: string[] = [];
  held: Deferred[] = [];
  forgotten: string[][] = [];
  holdSaves = false;
  saveFailure: string | null = null;
  forgetFailure = false;
  inFlight = 0;
  maxInFlight = 0;
  constructor(
    public answer: LoadStateAnswer | Error = null,
    public dataDir: string = '(browser)',
  ) {}
  async loadState(): Promise<LoadStateAnswer> {
    if (this.answer instanceof Error) throw this.answer;
    return this.answer;
  }
  saveState(json: string): Promise<unknown> {
    this.saved.push(json);
    this.inFlight++;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    const finish = () => {
      this.inFlight--;
    };
    if (this.saveFailure !== null) {
      finish();
      return Promise.reject(new Error(this.saveFailure));
    }
    if (!this.holdSaves) {
      finish();
      this.landed.push(json);
      return Promise.resolve();
    }
    return new Promise<void>((resolve, reject) => {
      this.held.push({
        text: json,
        resolve: () => {
          finish();
          this.landed.push(json);
          resolve();
        },
        reject: (err) => {
          finish();
          reject(err);
        },
      });
    });
  }
  async forgetFiles(files: string[]): Promise<unknown> {
    if (this.forgetFailure) throw new Error('The files could not be removed.');
    this.forgotten.push(files);
    return 0;
  }
  async info(): Promise<{ version: string; dataDir: string }> {
    return { version: '0.0.0-test', dataDir: this.dataDir };
  }
}

export const STAND_IN_THEMES: ThemeColours[] = [
  { id: 'ink', bg: '#15171A', fg: '#F7F6F3', accent: '#FF4F18', on: '#15171A', muted: '#9A9DA3', panel: '#23272C' },
  { id: 'ocean', bg: '#0B2545', fg: '#F3F7FB', accent: '#5BC0EB', on: '#0B2545', muted: '#9DB4CC', panel: '#13315C' },
  { id: 'sun', bg: '#FFD23F', fg: '#1B1B1E', accent: '#D7263D', on: '#FFFFFF', muted: '#6A5600', panel: '#FFE27A' },
];

const themeOf = (id: string | null | undefined): ThemeColours => STAND_IN_THEMES.find((t) => t.id === id) ?? STAND_IN_THEMES[0];

/** A small design kit: one title and one box per design; recolouring maps fg, accent and bg. */
export const standInKit: DesignKit = {
  theme: themeOf,
  buildDesign(designId: string, w: number, h: number, themeId: string): DesignDoc {
    const t = themeOf(themeId);
    return {
      theme: themeId,
      template: designId,
      bg: { type: 'color', color: t.bg },
      els: [
        { id: newElementId(), type: 'rect', x: 0, y: 0, w, h: Math.round(h / 10), fill: t.accent },
        { id: newElementId(), type: 'text', x: 10, y: 10, w: w - 20, h: 200, text: `Title of ${designId}`, color: t.fg, ex: true },
      ],
    };
  },
  starterDesigns: () => ['welcome', 'offer', 'hours', 'scan'],
  recolour(doc: DesignDoc, fromTheme: string, toTheme: string): DesignDoc {
    const from = themeOf(fromTheme);
    const to = themeOf(toTheme);
    const map = (c: string | undefined) => {
      if (!c) return c;
      const slot = (['bg', 'fg', 'accent'] as const).find((s) => from[s].toLowerCase() === c.toLowerCase());
      return slot ? to[slot] : c;
    };
    const copy = JSON.parse(JSON.stringify(doc)) as DesignDoc;
    if (copy.bg && copy.bg.type !== 'gradient' && copy.bg.color) copy.bg.color = map(copy.bg.color)!;
    for (const el of copy.els) {
      if (el.type === 'text') el.color = map(el.color);
      if (el.type === 'rect') el.fill = map(el.fill);
    }
    copy.theme = toTheme;
    return copy;
  },
  fittedSize: (el) => el.size ?? 64,
};

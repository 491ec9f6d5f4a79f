// The project's own player, started as a real program in a window on the test's display, and what
// its window shows, read from screenshots of it (pixels, and the pairing code by OCR).
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, openSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

export const PLAYER_BIN = join(resolve(process.env.VANSIG_BUILD ?? '../build'), 'vansig-player');
const run = promisify(execFile);

/** Says why the player cannot be watched here, or nothing: a test fails on it rather than skipping. */
export function playerMissing(): string | null {
  if (!process.env.DISPLAY) return 'there is no display (DISPLAY is not set)';
  if (!existsSync(PLAYER_BIN)) return `the player is not built (${PLAYER_BIN} is missing): run ./x build first`;
  return null;
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}
export const near = (a: Rgb, b: Rgb, tolerance = 40) =>
  Math.abs(a.r - b.r) < tolerance && Math.abs(a.g - b.g) < tolerance && Math.abs(a.b - b.b) < tolerance;
export const rgb = (hex: string): Rgb => ({
  r: parseInt(hex.slice(1, 3), 16),
  g: parseInt(hex.slice(3, 5), 16),
  b: parseInt(hex.slice(5, 7), 16),
});

export class PlayerProgram {
  private proc: ChildProcess | null = null;
  private runs = 0;

  constructor(private readonly data: string, private readonly service: string) {}

  /** Starts the program on its data folder and waits for its window. */
  async start(): Promise<void> {
    const out = openSync(join(this.data, `..`, `player-log-${this.runs++}.txt`), 'w');
    // Cards that other runs on this machine mount are not this screen's: it looks for none.
    const env = { ...process.env, VANSIG_LOOP_CARDS_UNDER: join(this.data, '..', 'no-cards') };
    this.proc = spawn(PLAYER_BIN, ['--windowed', '--data', this.data, '--service', this.service], { stdio: ['ignore', out, out], env });
    const deadline = Date.now() + 30_000;
    while (Date.now() < deadline) {
      if (this.proc.exitCode !== null) throw new Error(`the player stopped at start: ${this.log()}`);
      if (await this.window()) return;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`the player opened no window: ${this.log()}`);
  }

  /** Ends it as a power cut would not be kinder: at once, its data folder left as it is. */
  async stop(): Promise<void> {
    const p = this.proc;
    this.proc = null;
    if (!p || p.exitCode !== null) return;
    await new Promise<void>((ok) => {
      const hard = setTimeout(() => p.kill('SIGKILL'), 5000);
      p.once('exit', () => {
        clearTimeout(hard);
        ok();
      });
      p.kill('SIGTERM');
    });
  }

  alive(): boolean {
    return this.proc !== null && this.proc.exitCode === null;
  }

  log(): string {
    let text = '';
    for (let i = 0; i < this.runs; i++) {
      try {
        text += readFileSync(join(this.data, '..', `player-log-${i}.txt`), 'utf8');
      } catch {
        // not written yet
      }
    }
    return text;
  }

  private async window(): Promise<string | null> {
    if (!this.proc?.pid) return null;
    const found = await run('xdotool', ['search', '--onlyvisible', '--pid', String(this.proc.pid)]).catch(() => null);
    return found?.stdout.trim().split('\n')[0] || null;
  }

  /** The colour at a point of the window (fractions of its size), as a screenshot of it shows. */
  async pixel(fx = 0.5, fy = 0.5): Promise<Rgb | null> {
    const win = await this.window();
    if (!win) return null;
    const at = `p{w*${fx},h*${fy}}`;
    const shot = await run('import', ['-window', win, '-depth', '8', '-format',
      `%[fx:int(255*${at}.r)] %[fx:int(255*${at}.g)] %[fx:int(255*${at}.b)]`, 'info:']).catch(() => null);
    const m = /^(\d+) (\d+) (\d+)/.exec(shot?.stdout ?? '');
    return m ? { r: +m[1], g: +m[2], b: +m[3] } : null;
  }

  /** The version of the show the program has taken as its own (it may not be on the screen yet). */
  version(): string | null {
    try {
      return JSON.parse(readFileSync(join(this.data, 'current.json'), 'utf8')).version ?? null;
    } catch {
      return null;
    }
  }

  /** Saves a screenshot of the window, to look at. */
  async screenshot(path: string): Promise<void> {
    const win = await this.window();
    if (win) await run('import', ['-window', win, path]);
  }

  /** Saves a screenshot of the window once it holds still: two in a row alike, no fade between slides half done. */
  async steadyScreenshot(path: string, timeoutMs = 15_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    let before: Buffer | null = null;
    while (Date.now() < deadline) {
      await this.screenshot(path);
      const small = await run('convert', [path, '-resize', '320x180!', '-depth', '8', 'rgb:-'], { encoding: 'buffer' }).then((r) => r.stdout, () => null);
      if (small && before?.equals(small)) return;
      before = small;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`the screen did not hold still for a screenshot\n${this.log()}`);
  }

  /** Waits until the window shows `colour` in its middle; answers when, or throws with what it showed. */
  async shows(colour: Rgb, timeoutMs: number): Promise<number> {
    const deadline = Date.now() + timeoutMs;
    let seen: Rgb | null = null;
    while (Date.now() < deadline) {
      seen = await this.pixel();
      if (seen && near(seen, colour)) return performance.now();
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`the screen did not show ${JSON.stringify(colour)}; it showed ${JSON.stringify(seen)}\n${this.log()}`);
  }

  /**
   * The pairing code as a person reads it off the screen: only the code's own orange is kept, then
   * OCR reads that one line (the code's alphabet has no look-alike letters and digits). A frame of
   * the page's fade can read as another code, so it counts once two screenshots in a row agree.
   * Read at half size: at the window's own size the OCR takes the code's large 5 for an S.
   */
  async pairingCode(timeoutMs: number): Promise<string> {
    const deadline = Date.now() + timeoutMs;
    let read = '';
    let before = '';
    while (Date.now() < deadline) {
      const win = await this.window();
      if (win) {
        const whole = join(this.data, '..', 'screen.png');
        const png = join(this.data, '..', 'code.png');
        const cut = await run('import', ['-window', win, whole])
          .then(() => run('convert', [whole, '-fuzz', '18%', '-fill', 'black', '+opaque', '#FFB347', '-fill', 'white', '-opaque', '#FFB347', '-negate', '-resize', '50%', png]))
          .catch(() => null);
        if (cut) {
          const ocr = await run('tesseract', [png, '-', '--psm', '7', '-c', 'tessedit_char_whitelist=ABCDEFGHJKMNPQRSTWXYZ23456789']).catch(() => null);
          read = (ocr?.stdout ?? '').replace(/\s+/g, '');
          if (/^[A-Z2-9]{6}$/.test(read) && read === before) return read;
          before = read;
        }
      }
      await new Promise((r) => setTimeout(r, 300));
    }
    throw new Error(`no pairing code could be read off the screen (last read "${read}")\n${this.log()}`);
  }
}

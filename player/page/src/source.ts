// Where the page gets what to play: from the player program (its `player_state` command, files
// under its asset address) or, in a plain browser, from a show folder named in the address.
import { createAppTransport } from '../../../studio/bridge/transport_app';
import { isSlideFile } from './show';
import { CodeCheck } from './staff';

export interface ShowRef {
  /** Changes whenever another show (or another copy of it) is to play. */
  key: string;
  settings: unknown;
  files: string[];
  url(file: string): string;
}

export interface Overlay {
  identifyUntil: number | null;
  identifyText: string | null;
  message: { text: string; until: number } | null;
}

export interface PlayerState {
  show: ShowRef | null;
  source: 'card' | 'cloud' | 'folder' | 'none';
  pairing: { code: string; studioUrl: string } | null;
  /** Paired with a studio and waiting for its first show, under this name (may be empty). */
  connected: { name: string } | null;
  overlay: Overlay;
  /** The clock the screen goes by (ms), the last time known to be right, and how fast the clock runs (1 but in tests). */
  clock: { now: number; lastGood: number | null; rate: number };
  staffCode: string;
  status: string | null;
  /** Why a plugged card's show was not taken, shown over whatever plays. */
  cardNote: string | null;
}

export type CodeVerdict = 'open' | 'wrong' | 'locked';

export interface Report {
  version: string | null;
  dark: boolean;
  /** Dark for the night hours: the program puts the TV to sleep. */
  night: boolean;
  slide: string | null;
}

export type StaffAction = 'connect' | 'forget_show' | 'quit';

export interface Source {
  /** Milliseconds between two questions. */
  readonly every: number;
  state(): Promise<PlayerState>;
  report(report: Report): Promise<void>;
  action(action: StaffAction): Promise<void>;
  /** Switches the TV off and on again; what happened, in words for the installer. */
  testTv(): Promise<string>;
  /**
   * Checks a typed staff code. The program checks it against its own code and keeps the lock across
   * restarts; a plain browser checks it against `code` (the address's or the show's) in page memory.
   */
  checkCode(typed: string, code: string): Promise<CodeVerdict>;
  /** Whether staff actions reach a program (a plain browser has none). */
  readonly hosted: boolean;
}

const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const time = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const rateOf = (v: unknown): number => (typeof v === 'number' && v >= 1 && v <= 1000 ? v : 1);

/** The program's answer read defensively: what is missing or damaged counts as absent. */
export function readHostState(raw: unknown, assetUrl: (path: string) => string): PlayerState {
  const s = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const show = s.show && typeof s.show === 'object' ? (s.show as Record<string, unknown>) : null;
  const pairing = s.pairing && typeof s.pairing === 'object' ? (s.pairing as Record<string, unknown>) : null;
  const connected = s.connected && typeof s.connected === 'object' ? (s.connected as Record<string, unknown>) : null;
  const overlay = s.overlay && typeof s.overlay === 'object' ? (s.overlay as Record<string, unknown>) : {};
  const message = overlay.message && typeof overlay.message === 'object' ? (overlay.message as Record<string, unknown>) : null;
  const clock = s.clock && typeof s.clock === 'object' ? (s.clock as Record<string, unknown>) : {};
  const dir = show ? text(show.dir) : null;
  const files = show && Array.isArray(show.files) ? show.files.filter((f): f is string => typeof f === 'string' && isSlideFile(f)) : [];
  const source = text(s.source);
  return {
    show:
      show && dir
        ? {
            key: `${text(show.version) ?? ''}\n${dir}`,
            settings: show.settings ?? {},
            files,
            url: (file) => assetUrl(`${dir.replace(/\/+$/, '')}/${file}`),
          }
        : null,
    source: source === 'card' || source === 'cloud' || source === 'folder' ? source : 'none',
    pairing: pairing && text(pairing.code) ? { code: text(pairing.code)!, studioUrl: text(pairing.studio_url) ?? '' } : null,
    connected: connected ? { name: text(connected.name) ?? '' } : null,
    overlay: {
      identifyUntil: time(overlay.identify_until),
      identifyText: text(overlay.identify_text) ?? text(s.name),
      message: message && text(message.text) && time(message.until) !== null ? { text: text(message.text)!, until: time(message.until)! } : null,
    },
    clock: { now: time(clock.now) ?? Date.now(), lastGood: time(clock.last_good), rate: rateOf(clock.rate) },
    staffCode: text(s.staff_code) ?? '',
    status: text(s.status),
    cardNote: text(s.card_note),
  };
}

/** What the page needs of the program's channel. */
export interface PlayerTransport {
  call(command: string, args?: Record<string, unknown>): Promise<unknown>;
  assetUrl(path: string): string;
}

/** The player program, through the same channel the studio uses. */
export function hostSource(transport: PlayerTransport = createAppTransport()): Source {
  return {
    every: 1000,
    hosted: true,
    async state() {
      return readHostState(await transport.call('player_state'), (path) => transport.assetUrl(path));
    },
    async report(report) {
      await transport.call('player_report', { ...report });
    },
    async action(action) {
      await transport.call('player_action', { action });
    },
    async testTv() {
      const answer = (await transport.call('player_tv_test')) as { text?: unknown } | null;
      return typeof answer?.text === 'string' ? answer.text : 'The TV was switched off and on again.';
    },
    async checkCode(typed) {
      const answer = await transport.call('player_staff_code', { code: typed });
      const verdict = answer && typeof answer === 'object' ? (answer as { verdict?: unknown }).verdict : null;
      return verdict === 'open' || verdict === 'locked' ? verdict : 'wrong';
    },
  };
}

/** Slide files named by the links of a folder listing page (the kind web servers make). */
export function filesFromListing(html: string): string[] {
  const found = new Set<string>();
  for (const m of html.matchAll(/href\s*=\s*["']([^"']+)["']/gi)) {
    let name = m[1].replace(/[?#].*$/, '').replace(/\/+$/, '');
    name = name.slice(name.lastIndexOf('/') + 1);
    try {
      name = decodeURIComponent(name);
    } catch {
      continue;
    }
    if (isSlideFile(name)) found.add(name);
  }
  return [...found];
}

/**
 * A plain browser: `?show=<address of a show folder>` with its settings.json, the slide files from
 * `files=a.jpg,b.mp4` or else from the folder's listing page. `now=` pretends another time,
 * `staff=` sets the staff code; `message=` and `identify=` try the overlays.
 */
export function browserSource(address: URL, load: typeof fetch = (...a) => fetch(...a)): Source {
  const param = (name: string) => address.searchParams.get(name);
  const showParam = param('show');
  const folder = showParam ? new URL(showParam.endsWith('/') ? showParam : showParam + '/', address).href : null;
  const pretend = param('now');
  const shift = pretend ? (Number.isFinite(Number(pretend)) ? Number(pretend) : Date.parse(pretend)) - Date.now() : 0;
  const offset = Number.isFinite(shift) ? shift : 0;
  const openedAt = Date.now();
  const seconds = (name: string) => {
    const v = Number(param(name));
    return Number.isFinite(v) && v > 0 ? openedAt + offset + v * 1000 : null;
  };
  const messageText = param('message');
  const codes = new CodeCheck();
  let loaded: { key: string; settings: unknown; files: string[] } | null = null;
  let lastLoad = -Infinity;

  async function loadShow(): Promise<void> {
    if (!folder) return;
    const answer = await load(new URL('settings.json', folder), { cache: 'no-store' });
    if (!answer.ok) throw new Error(`settings.json: ${answer.status}`);
    const settings: unknown = await answer.json();
    const listed = param('files');
    let files: string[];
    if (listed !== null) files = listed.split(',').map((f) => f.trim()).filter(isSlideFile);
    else {
      const listing = await load(folder, { cache: 'no-store' });
      files = listing.ok ? filesFromListing(await listing.text()) : [];
    }
    const version = settings && typeof settings === 'object' ? String((settings as { show?: { version?: unknown } }).show?.version ?? '') : '';
    loaded = { key: `${version}\n${files.join('/')}`, settings, files };
  }

  return {
    every: 1000,
    hosted: false,
    async state() {
      // The folder is read again now and then, so a show exported over it takes over.
      if (Date.now() - lastLoad > 10_000) {
        lastLoad = Date.now();
        await loadShow().catch(() => undefined);
      }
      const show = loaded;
      return {
        show: show ? { ...show, url: (file: string) => new URL(encodeURIComponent(file), folder!).href } : null,
        source: show ? 'folder' : 'none',
        pairing: null,
        connected: null,
        overlay: {
          identifyUntil: seconds('identify'),
          identifyText: param('name'),
          message: messageText ? { text: messageText, until: seconds('message_seconds') ?? openedAt + offset + 3_600_000 } : null,
        },
        clock: { now: Date.now() + offset, lastGood: null, rate: 1 },
        staffCode: param('staff') ?? '',
        status: folder && !show ? 'The show folder could not be read. Check its address.' : null,
        cardNote: null,
      };
    },
    async report() {},
    async action() {},
    async testTv() {
      throw new Error('This works only in the player on a screen.');
    },
    async checkCode(typed, code) {
      return codes.check(typed, code, performance.now());
    },
  };
}

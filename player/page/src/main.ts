// The screen's page: asks where its show is every second, plays it, and draws the pages and notices
// around it. Runs inside the player program or, with ?show=<folder address>, in any browser.
import '@fontsource-variable/hanken-grotesk';
import './player.css';
import { ShowPlayer, type LoadedShow } from './player';
import { readSettings, slideItems, type Turn } from './show';
import { browserSource, hostSource, type PlayerState, type PlayerTransport, type Source } from './source';
import { StaffMenu } from './staff';
import { renderEmptyShow, renderOverlay, renderWaiting } from './views';

const TURN_KEY = 'vansig-player-turn';
const byId = (id: string) => document.getElementById(id)!;

const screen = byId('screen');
const waiting = byId('waiting');
const identify = byId('identify');
const message = byId('message');
const cardNote = byId('card-note');

// Tests may stand in for the program with a channel of their own.
const standIn = (window as { __vansigPlayerTransport?: PlayerTransport }).__vansigPlayerTransport;
const source: Source = standIn
  ? hostSource(standIn)
  : location.protocol === 'app:'
    ? hostSource()
    : browserSource(new URL(location.href));
// The program's clock as last heard, carried forward at its rate until the next answer.
let heard = { at: Date.now(), clock: Date.now(), rate: 1 };
let lastGood: number | null = null;
let state: PlayerState | null = null;
let showKey: string | null = null;
let pin: string | null = null;
const now = () => heard.clock + (Date.now() - heard.at) * heard.rate;

/** The turn stays as the last show set it, so pages shown between shows read the right way up. */
function setTurn(turn: Turn): void {
  screen.className = `turn-${turn}`;
  try {
    localStorage.setItem(TURN_KEY, String(turn));
  } catch {
    // a page without storage keeps the turn until it is closed
  }
}
const saved = Number((() => {
  try {
    return localStorage.getItem(TURN_KEY);
  } catch {
    return null;
  }
})());
setTurn(([0, 90, 180, 270].includes(saved) ? saved : 0) as Turn);

const player = new ShowPlayer(
  byId('stage'),
  { now, lastGood: () => lastGood },
  (report) => void source.report(report).catch(() => undefined),
  (show) => {
    if (show) setTurn(show.settings.rotate);
    pin = show?.settings.pin ?? null;
  },
  // The page under the stage is still up: the first slide fades in over it, as over a slide.
  () => !waiting.hidden,
);

/** Until when the waiting page stays under the first slide of a show while it fades in. */
let fadeEndsAt: number | null = null;

new StaffMenu(byId('staff'), byId('corner'), {
  check: (typed) => source.checkCode(typed, state?.staffCode || pin || ''),
  act: async (action) => {
    if (!source.hosted) throw new Error('This works only in the player on a screen.');
    await source.action(action);
  },
  testTv: async () => {
    if (!source.hosted) throw new Error('This works only in the player on a screen.');
    return source.testTv();
  },
});

function loaded(ref: NonNullable<PlayerState['show']>): LoadedShow {
  const settings = readSettings(ref.settings);
  return { key: ref.key, version: settings.version || null, settings, items: slideItems(ref.files, settings), url: ref.url };
}

function apply(next: PlayerState): void {
  state = next;
  heard = { at: Date.now(), clock: next.clock.now, rate: next.clock.rate };
  lastGood = next.clock.lastGood;
  if (next.show?.key !== showKey) {
    showKey = next.show?.key ?? null;
    player.setShow(next.show ? loaded(next.show) : null);
  }
  draw();
}

function draw(): void {
  if (!state) return;
  const report = player.report;
  if (!state.show) renderWaiting(waiting, { pairing: state.pairing, connected: state.connected, status: state.status });
  else if (report.version !== null && player.darkness === 'nothing' && emptyShow()) renderEmptyShow(waiting);
  const page = !state.show || (player.darkness === 'nothing' && emptyShow());
  // A show that just arrived: the page stays while its first slide gets ready and fades in.
  let under = false;
  if (!page && !waiting.hidden && player.darkness === null) {
    if (report.slide === null) under = true;
    else {
      fadeEndsAt ??= performance.now() + (loadedSettingsFade() ?? 0) + 150;
      under = performance.now() < fadeEndsAt;
    }
  }
  if (!under) fadeEndsAt = null;
  const showing = page || under;
  // Written only on a change: even an unchanged write makes the browser work out the styles again.
  if (waiting.hidden === showing) waiting.hidden = !showing;
  if (!showing && waiting.dataset.key) delete waiting.dataset.key;
  const dark = player.darkness ?? '';
  if (document.body.dataset.dark !== dark) document.body.dataset.dark = dark;
  renderOverlay(identify, message, state.overlay, now());
  const note = state.cardNote ?? '';
  if (cardNote.textContent !== note) cardNote.textContent = note;
  if (cardNote.hidden === !!note) cardNote.hidden = !note;
}

const emptyShow = () => !!state?.show && state.show.files.length === 0;
const loadedSettingsFade = () => (state?.show ? readSettings(state.show.settings).transitionMs : null);

async function poll(): Promise<void> {
  try {
    apply(await source.state());
  } catch {
    // The program is busy or starting: ask again shortly; what plays goes on playing.
  }
  setTimeout(() => void poll(), source.every);
}

void poll();
setInterval(() => {
  player.tick();
  draw();
}, 100);
// The program may have started anew and forgotten what is on screen.
setInterval(() => player.repeatReport(), 60_000);

// Times a program from its start to the console line that says its first page is drawn.
// Usage: node startup_timer.mjs RUNS MARKER -- PROGRAM [ARGS...]; prints the median in ms.
// The runs share a session bus of their own (the studio's one-copy
// guard lives there, and a run starts only once the one before has ended); the rest of the environment passes through. The program runs on a terminal of its own
// because the web view's console lines are only written out at once to a terminal.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [runsText, marker, dashes, program, ...args] = process.argv.slice(2);
if (dashes !== '--' || !program) throw new Error('usage: startup_timer.mjs RUNS MARKER -- PROGRAM [ARGS...]');

function sessionBus() {
  return new Promise((done, fail) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    proc.stdout.on('data', (chunk) => {
      out += chunk.toString();
      if (out.includes('\n')) done({ proc, address: out.split('\n')[0].trim() });
    });
    proc.on('error', fail);
  });
}

const quote = (s) => `'${s.replace(/'/g, `'\\''`)}'`;

// One bus for all runs: the desktop services it starts on first use stay up, as on a desktop.
const bus = await sessionBus();

// Cache folders of its own, kept over the runs: the first (unmeasured) run fills them as a first start
// on a computer does (the media framework's registry takes seconds), the rest start as a user's day does.
const root = mkdtempSync(join(tmpdir(), 'vansig-startup-'));

async function once() {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address, XDG_CACHE_HOME: join(root, 'cache'), XDG_CONFIG_HOME: join(root, 'config'), XDG_DATA_HOME: join(root, 'xdg-data') };
  return new Promise((done, fail) => {
    const started = process.hrtime.bigint();
    const child = spawn('script', ['-qfec', [program, ...args].map(quote).join(' '), '/dev/null'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    let elapsed = null;
    const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
    child.stdout.on('data', (chunk) => {
      out += chunk.toString();
      if (elapsed === null && out.includes(marker)) {
        elapsed = Number(process.hrtime.bigint() - started) / 1e6;
        child.kill('SIGTERM');
      }
    });
    child.on('exit', () => {
      clearTimeout(timer);
      if (elapsed === null) fail(new Error(`${program} ended without "${marker}":\n${out.slice(-2000)}`));
      else done(elapsed);
    });
  });
}

const times = [];
await once(); // warms the disk cache for both programs alike
for (let i = 0; i < Number(runsText); i++) times.push(await once());
times.sort((a, b) => a - b);
bus.proc.kill();
rmSync(root, { recursive: true, force: true });
process.stdout.write(String(Math.round(times[Math.floor(times.length / 2)])) + '\n');

// Times programs from their start to the console line that says their first page is drawn.
// Usage: node startup_timer.mjs RUNS MARKER [--pss] -- LABEL [NAME=VALUE...] PROGRAM [ARGS...] [-- LABEL ...]
// A setting @also=TEXT among a program's NAME=VALUE settings also times the line holding TEXT, in
// the same runs; its median follows the marker's on the program's line. A setting @forget=PATH
// removes PATH (relative to the program's cache folder) before each of the program's runs, so
// that it starts without what an earlier run kept there. Each program has a cache folder of its own.
// Prints one line per program: "LABEL <median ms>" and, with --pss, "<median PSS in kB>" of the
// program and every process it started, read one second after the marker.
// The runs take turns (A B C A B C ...) so a machine whose load changes meanwhile weighs on all
// programs alike. They share a session bus of their own (the studio's one-copy guard lives there,
// and a run starts only once the one before has ended); the rest of the environment passes through.
// A program runs on a terminal of its own because the web view's console lines are only written
// out at once to a terminal.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const usage = 'usage: startup_timer.mjs RUNS MARKER [--pss] -- LABEL [NAME=VALUE...] PROGRAM [ARGS...] [-- LABEL ...]';
const argv = process.argv.slice(2);
const [runsText, marker] = argv;
const pss = argv[2] === '--pss';
const rest = argv.slice(pss ? 3 : 2);
if (!marker || rest[0] !== '--' || !(Number(runsText) > 0)) throw new Error(usage);

/** The programs to time: each a label, its own environment settings, its command. */
const programs = [];
for (const word of rest) {
  if (word === '--') programs.push({ label: null, env: {}, command: [], markers: [marker], forget: null });
  else {
    const p = programs.at(-1);
    const setting = /^([A-Za-z_][A-Za-z0-9_]*)=(.*)$/s.exec(word);
    if (p.label === null) p.label = word;
    else if (p.command.length === 0 && word.startsWith('@also=')) p.markers.push(word.slice('@also='.length));
    else if (p.command.length === 0 && word.startsWith('@forget=')) p.forget = word.slice('@forget='.length);
    else if (p.command.length === 0 && setting) p.env[setting[1]] = setting[2];
    else p.command.push(word);
  }
}
if (programs.some((p) => !p.label || p.command.length === 0)) throw new Error(usage);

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
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** PSS in kB of a process and all its descendants. */
function pssKb(pid) {
  let kids = [];
  try {
    kids = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    // pgrep finds no children
  }
  let total = 0;
  try {
    total = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
  } catch {
    // the process has ended
  }
  return kids.reduce((sum, kid) => sum + pssKb(kid), total);
}

// One bus for all runs: the desktop services it starts on first use stay up, as on a desktop.
const bus = await sessionBus();

// Cache folders of its own, kept over the runs: the first (unmeasured) run fills them as a first start
// on a computer does (the media framework's registry takes seconds), the rest start as a user's day does.
// That first run stays open a few seconds after its page is drawn, as a user's session would, so that
// what the program keeps for its next start is written before it ends.
const root = mkdtempSync(join(tmpdir(), 'vansig-startup-'));
const SETTLE_MS = 5000;

async function once(program, settle = 0) {
  const cache = join(root, 'cache', program.label);
  if (program.forget) rmSync(join(cache, program.forget), { recursive: true, force: true });
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    XDG_CACHE_HOME: cache,
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'xdg-data'),
    ...program.env,
  };
  return new Promise((done, fail) => {
    const started = process.hrtime.bigint();
    const child = spawn('script', ['-qfec', program.command.map(quote).join(' '), '/dev/null'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    const elapsed = program.markers.map(() => null);
    let memory = null;
    const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
    child.stdout.on('data', async (chunk) => {
      out += chunk.toString();
      const seen = elapsed.every((t) => t !== null);
      program.markers.forEach((m, i) => {
        if (elapsed[i] === null && out.includes(m)) elapsed[i] = Number(process.hrtime.bigint() - started) / 1e6;
      });
      if (seen || elapsed.some((t) => t === null)) return;
      if (pss) {
        await sleep(1000); // let the page settle before reading memory
        memory = pssKb(child.pid);
      }
      if (settle) await sleep(settle);
      child.kill('SIGTERM');
    });
    child.on('exit', () => {
      clearTimeout(timer);
      const missing = program.markers.filter((_m, i) => elapsed[i] === null);
      if (missing.length) fail(new Error(`${program.label} ended without "${missing.join('", "')}":\n${out.slice(-2000)}`));
      else done({ ms: elapsed, kb: memory });
    });
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const results = programs.map(() => []);
for (const program of programs) await once(program, SETTLE_MS); // warms the disk cache and the cache folders for each alike
for (let i = 0; i < Number(runsText); i++) {
  for (const [n, program] of programs.entries()) results[n].push(await once(program));
}
bus.proc.kill();
rmSync(root, { recursive: true, force: true });
for (const [n, program] of programs.entries()) {
  const line = [program.label, ...program.markers.map((_m, i) => Math.round(median(results[n].map((r) => r.ms[i]))))];
  if (pss) line.push(Math.round(median(results[n].map((r) => r.kb))));
  process.stdout.write(line.join(' ') + '\n');
}

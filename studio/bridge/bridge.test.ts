import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { createAppBridge, DROP_PIECE_BYTES } from './bridge';
import type { Bridge, MediaEntry } from './records';
import type { DropEvent, HostTransport } from './transport';
import { createAppTransport } from './transport_app';

// Every command the program answers, as its build lists them (host-commands.txt beside the program).
function hostCommands(): string[] {
  const file = join(resolve(process.env.VANSIG_BUILD ?? '../build'), 'host-commands.txt');
  let text: string;
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    throw new Error(`${file} is missing: build the host first (./x build)`);
  }
  return text.split('\n').filter(Boolean);
}

// The bridge over the real app transport, with fetch standing in for the host: every command name
// that leaves the page is recorded.
function recordingBridge() {
  const named = new Set<string>();
  const answers: Record<string, unknown> = {
    stream_open: 'st-1',
    shell_open_files: ['/pics/a.jpg'],
    shell_open_folder: '/out',
    shell_check_update: { version: '9.9.9', notes: '' },
  };
  const send = (async (url: string) => {
    const command = decodeURIComponent(String(url).replace('ipc://localhost/', ''));
    named.add(command);
    return new Response(JSON.stringify(answers[command] ?? null), { status: 200 });
  }) as unknown as typeof fetch;
  const scope = {} as Window & Record<string, unknown>;
  return { bridge: createAppBridge(createAppTransport(scope, send)), named };
}

// One use of every member of the bridge: a new member without a line here does not compile.
const useEveryMember: { [K in keyof Bridge]: (b: Bridge) => unknown } = {
  isApp: (b) => b.isApp,
  loadState: (b) => b.loadState(),
  saveState: (b) => b.saveState('{"v":1}'),
  url: (b) => b.url('/data/library/a.jpg'),
  pickMedia: async (b) => { await b.pickMedia(false); await b.pickMedia(true); },
  onDrop: (b) => b.onDrop(() => {})(),
  onLeaving: (b) => b.onLeaving(async () => {})(),
  importFile: (b) => b.importFile({ path: '/pics/a.jpg', name: 'a.jpg' }),
  readFile: (b) => b.readFile('/data/library/a.jpg'),
  forgetFiles: (b) => b.forgetFiles(['/data/library/a.jpg']),
  writeFile: (b) => b.writeFile('page-1.jpg', new Uint8Array([1])),
  writeStream: async (b) => {
    const w = await b.writeStream('clip.mp4');
    await w.write(new Uint8Array([1]), 0);
    await w.close();
    await w.abort();
  },
  drives: (b) => b.drives(true),
  stageBegin: (b) => b.stageBegin(),
  stageBytes: (b) => b.stageBytes('s1', '001.jpg', new Uint8Array([1])),
  stageMedia: (b) => b.stageMedia('s1', '002.mp4', '/data/library/v.mp4'),
  stageText: (b) => b.stageText('s1', 'README.txt', 'hi'),
  stageAbandon: (b) => b.stageAbandon('s1'),
  stageRemove: (b) => b.stageRemove('s1'),
  cardWrite: (b) => b.cardWrite('s1', 'E:', () => {}, 1234),
  cardLink: (b) => b.cardLink('E:', '{}'),
  eject: (b) => b.eject('E:'),
  exportFolder: (b) => b.exportFolder('s1'),
  upload: (b) => b.upload('s1', '001.jpg', 'https://x/m', 'key', () => {}),
  openUrl: (b) => b.openUrl('https://example.com/'),
  notify: (b) => b.notify('A screen has gone quiet', 'Counter has been quiet since 10:40.'),
  info: (b) => b.info(),
  checkUpdate: async (b) => { await (await b.checkUpdate())?.install(() => {}); },
};

describe('bridge and host agree on the commands', () => {
  it('names only commands the host answers, and reaches every one of them', async () => {
    const { bridge, named } = recordingBridge();
    for (const use of Object.values(useEveryMember)) await use(bridge);
    const host = hostCommands();
    expect([...named].filter((c) => !host.includes(c)).sort(), 'named by the bridge, unknown to the host').toEqual([]);
    expect(host.filter((c) => !named.has(c)), 'answered by the host, never reached from the bridge').toEqual([]);
  });
});

interface Sent {
  via: 'call' | 'callRaw' | 'callBytes';
  command: string;
  args?: Record<string, unknown>;
  headers?: Record<string, string>;
  body?: Uint8Array;
  progress?: boolean;
}

function fakeHost(overrides: Partial<HostTransport> = {}) {
  const sent: Sent[] = [];
  const dialogs: unknown[] = [];
  let dropHandler: ((e: DropEvent) => void) | null = null;
  const host: HostTransport = {
    call: async (command, args, progress) => {
      sent.push({ via: 'call', command, args, progress: !!progress });
      if (command === 'stream_open') return 'st-7';
      progress?.({ phase: 'copy', file: 'a.jpg', done: 1, total: 2 });
      return { answered: command };
    },
    callRaw: async (command, body, headers) => {
      sent.push({ via: 'callRaw', command, body, headers });
      return null;
    },
    callBytes: async (command, args) => {
      sent.push({ via: 'callBytes', command, args });
      return new Uint8Array([1, 2, 3]).buffer as unknown as Uint8Array;
    },
    assetUrl: (p) => 'asset://localhost/' + encodeURIComponent(p),
    openFiles: async (o) => {
      dialogs.push(o);
      return ['C:\\pics\\cake.jpg', '/home/me/clip.mp4'];
    },
    openFolder: async (title) => {
      dialogs.push(title);
      return '/home/me/out';
    },
    onDrop: (h) => {
      dropHandler = h;
      return () => (dropHandler = null);
    },
    onLeaving: () => () => {},
    openUrl: async () => {},
    notify: async () => {},
    checkUpdate: async () => null,
    ...overrides,
  };
  return { host, sent, dialogs, drop: (e: DropEvent) => dropHandler?.(e) };
}

describe('app bridge', () => {
  it('passes progress messages to the handler', async () => {
    const { host } = fakeHost();
    const seen: unknown[] = [];
    await createAppBridge(host).cardWrite('s', 'E:', (m) => seen.push(m));
    expect(seen).toEqual([{ phase: 'copy', file: 'a.jpg', done: 1, total: 2 }]);
  });

  it('sends raw bodies as byte arrays with their x- headers', async () => {
    const { host, sent } = fakeHost();
    const b = createAppBridge(host);
    await b.writeFile('clip.mp4', new Uint8Array([9, 8]).buffer);
    await b.stageBytes('s1', '001.jpg', new Uint8Array([7]));
    const w = await b.writeStream('movie.mp4');
    await w.write(new Uint8Array([1]), 0);
    await w.write(new Uint8Array([2]), 5_000_000_123);
    await w.close();
    await w.abort();
    const raw = sent.filter((s) => s.via === 'callRaw');
    for (const s of raw) expect(s.body).toBeInstanceOf(Uint8Array);
    expect(raw.map((s) => [s.command, s.headers, Array.from(s.body!)])).toEqual([
      ['library_write', { 'x-name': 'clip.mp4' }, [9, 8]],
      ['stage_bytes', { 'x-stage': 's1', 'x-name': '001.jpg' }, [7]],
      ['stream_write', { 'x-id': 'st-7', 'x-pos': '0' }, [1]],
      ['stream_write', { 'x-id': 'st-7', 'x-pos': '5000000123' }, [2]],
    ]);
    expect(sent.filter((s) => s.via === 'call').map((s) => [s.command, s.args])).toEqual([
      ['stream_open', { name: 'movie.mp4' }],
      ['stream_close', { id: 'st-7' }],
      ['stream_abort', { id: 'st-7' }],
    ]);
  });

  it('reads a file as a byte array', async () => {
    const { host, sent } = fakeHost();
    const bytes = await createAppBridge(host).readFile('/lib/a.jpg');
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([1, 2, 3]);
    expect(sent[0]).toMatchObject({ via: 'callBytes', command: 'file_read', args: { file: '/lib/a.jpg' } });
  });

  it('opens the file dialog with the right title and filters and names the picks', async () => {
    const { host, dialogs } = fakeHost();
    const b = createAppBridge(host);
    const many = await b.pickMedia(false);
    await b.pickMedia(true);
    expect(many).toEqual([
      { path: 'C:\\pics\\cake.jpg', name: 'cake.jpg' },
      { path: '/home/me/clip.mp4', name: 'clip.mp4' },
    ]);
    const pictures = ['jpg', 'jpeg', 'jfif', 'png', 'webp', 'gif', 'bmp', 'avif'];
    expect(dialogs).toEqual([
      {
        title: 'Choose your pictures and videos',
        multiple: true,
        filters: [
          { name: 'Pictures, videos and PDF', extensions: [...pictures, 'mp4', 'm4v', 'mov', 'webm', 'mkv', 'avi', 'wmv', 'pdf'] },
          { name: 'All files', extensions: ['*'] },
        ],
      },
      { title: 'Choose a picture', multiple: false, filters: [{ name: 'Pictures', extensions: pictures }] },
    ]);
  });

  it('gives an empty list when the dialog is cancelled', async () => {
    const { host } = fakeHost({ openFiles: async () => [] });
    expect(await createAppBridge(host).pickMedia(false)).toEqual([]);
  });

  it('exports after the folder dialog, and calls nothing when it is cancelled', async () => {
    const chosen = fakeHost();
    expect(await createAppBridge(chosen.host).exportFolder('s1')).toEqual({ answered: 'export_folder' });
    expect(chosen.dialogs).toEqual(['Choose a folder for the show']);
    expect(chosen.sent).toEqual([{ via: 'call', command: 'export_folder', args: { stage: 's1', dir: '/home/me/out' }, progress: false }]);

    const cancelled = fakeHost({ openFolder: async () => null });
    expect(await createAppBridge(cancelled.host).exportFolder('s1')).toBeNull();
    expect(cancelled.sent).toEqual([]);
  });

  it('turns drop events into entries and stops listening', () => {
    const { host, drop } = fakeHost();
    const seen: unknown[] = [];
    const stop = createAppBridge(host).onDrop((e) => seen.push(e));
    drop({ type: 'over' });
    drop({ type: 'leave' });
    drop({ type: 'drop', paths: ['D:\\shop\\menu.pdf'] });
    stop();
    drop({ type: 'over' });
    expect(seen).toEqual([
      { type: 'over' },
      { type: 'leave' },
      { type: 'drop', entries: [{ path: 'D:\\shop\\menu.pdf', name: 'menu.pdf' }] },
    ]);
  });

  it('copies a file dropped by its contents into the library piece by piece, and gives up cleanly', async () => {
    const { host, sent, drop } = fakeHost({
      call: async (command, args) => {
        sent.push({ via: 'call', command, args });
        if (command === 'stream_open') return 'st-9';
        if (command === 'stream_close') return { id: 'abc', file: '/lib/abc.mp4', bytes: DROP_PIECE_BYTES + 3, name: '', ext: 'mp4' };
        return null;
      },
    });
    const bridge = createAppBridge(host);
    const entries: MediaEntry[] = [];
    bridge.onDrop((e) => entries.push(...(e.entries ?? [])));
    const clip = new File([new Uint8Array(DROP_PIECE_BYTES + 3).fill(7)], 'Mon film (1).MP4');
    drop({ type: 'drop', files: [clip] });
    expect(entries).toEqual([{ path: 'Mon film (1).MP4', name: 'Mon film (1).MP4', blob: clip }]);

    const record = await bridge.importFile(entries[0]);
    expect(record).toEqual({ id: 'abc', file: '/lib/abc.mp4', bytes: DROP_PIECE_BYTES + 3, name: 'Mon film (1).MP4', ext: 'mp4' });
    expect(sent.map((s) => [s.command, s.args ?? s.headers, s.body?.length])).toEqual([
      ['stream_open', { name: 'dropped.mp4' }, undefined],
      ['stream_write', { 'x-id': 'st-9', 'x-pos': '0' }, DROP_PIECE_BYTES],
      ['stream_write', { 'x-id': 'st-9', 'x-pos': String(DROP_PIECE_BYTES) }, 3],
      ['stream_close', { id: 'st-9' }, undefined],
    ]);

    // A write that fails (the disk is full) drops the half-written stream and says so.
    sent.length = 0;
    host.callRaw = async () => { throw new Error('There is no space left on the disk.'); };
    await expect(bridge.importFile({ path: 'x', name: 'note', blob: new Blob(['hi']) })).rejects.toThrow('no space left');
    expect(sent.map((s) => [s.command, s.args])).toEqual([['stream_open', { name: 'dropped' }], ['stream_abort', { id: 'st-9' }]]);
  });

  it('maps addresses and hides update check failures', async () => {
    const { host } = fakeHost({
      checkUpdate: async () => {
        throw new Error('could not resolve host');
      },
    });
    const b = createAppBridge(host);
    expect(b.isApp).toBe(true);
    expect(b.url('')).toBeNull();
    expect(b.url('/data/lib/a b.jpg')).toBe('asset://localhost/%2Fdata%2Flib%2Fa%20b.jpg');
    expect(await b.checkUpdate()).toBeNull();
  });

  it('fails with the command failure sentence', async () => {
    const { host } = fakeHost({
      call: async () => {
        throw new Error('that drive is no longer there; put the card back in');
      },
    });
    await expect(createAppBridge(host).eject('E:')).rejects.toThrow('that drive is no longer there; put the card back in');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFallbackBridge, mockRecord, simulatedCard, STATE_KEY, type MockRecord } from './fallback';
import type { ProgressMessage } from './records';
import { programVersion } from '../build_version';

const ABC_SHA = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
const bytes = (s: string) => new TextEncoder().encode(s);

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
    key: (i) => [...m.keys()][i] ?? null,
    get length() {
      return m.size;
    },
  };
}

const g = globalThis as { __mock?: Partial<MockRecord> };
beforeEach(() => {
  delete g.__mock;
});

describe('browser fallback: state', () => {
  it('keeps the document in local storage under its key', async () => {
    const store = memoryStorage();
    const b = createFallbackBridge({ storage: () => store });
    expect(await b.loadState()).toEqual({ json: null, recovered: false });
    await b.saveState('{"v":1}');
    expect(store.getItem(STATE_KEY)).toBe('{"v":1}');
    expect(await createFallbackBridge({ storage: () => store }).loadState()).toEqual({ json: '{"v":1}', recovered: false });
  });

  it('ignores a store that fails', async () => {
    const broken = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    } as unknown as Storage;
    const b = createFallbackBridge({ storage: () => broken });
    await expect(b.saveState('{}')).resolves.toBeUndefined();
    expect(await b.loadState()).toEqual({ json: null, recovered: false });
  });
});

describe('browser fallback: files', () => {
  it('keys imported files by content and lower-case extension', async () => {
    const b = createFallbackBridge();
    const rec = await b.importFile({ path: 'Cake.JPG', name: 'Cake.JPG', data: bytes('abc') });
    expect(rec).toEqual({ id: ABC_SHA, file: `lib/${ABC_SHA}.jpg`, bytes: 3, name: 'Cake.JPG', ext: 'jpg' });
    expect(new TextDecoder().decode(await b.readFile(rec.file))).toBe('abc');
    expect(await b.writeFile('page-1.jpg', bytes('xy'))).toEqual({ file: 'lib/page-1.jpg', bytes: 2 });
    expect(Array.from(await b.readFile('lib/page-1.jpg'))).toEqual([120, 121]);
  });

  it('gives object addresses for kept files and passes real addresses through', async () => {
    const b = createFallbackBridge();
    const rec = await b.importFile({ path: 'a.png', name: 'a.png', data: bytes('abc') });
    const address = b.url(rec.file)!;
    expect(address.startsWith('blob:')).toBe(true);
    expect(b.url(rec.file)).toBe(address);
    for (const passed of ['http://x/a.jpg', 'https://x/a.jpg', 'data:image/png;base64,AA', 'blob:null/1', '/fonts/a.woff2']) {
      expect(b.url(passed)).toBe(passed);
    }
    expect(b.url('')).toBeNull();
    expect(b.url('lib/unknown.jpg')).toBeNull();
    expect(await b.forgetFiles([rec.file])).toBe(0);
    expect(b.url(rec.file)).toBeNull();
    await expect(b.readFile(rec.file)).rejects.toThrow();
  });

  it('collects stream writes at their positions, growing past the end', async () => {
    const b = createFallbackBridge();
    const w = await b.writeStream('movie');
    await w.write(bytes('c'), 2);
    await w.write(bytes('ab'), 0);
    await w.write(bytes('defghijklmnop'), 3);
    await w.write(bytes('X'), 1); // a patch inside what was written keeps the length
    const rec = await w.close();
    const expected = bytes('aXcdefghijklmnop');
    expect(rec.ext).toBe('mp4');
    expect(rec.bytes).toBe(expected.length);
    expect(Array.from(await b.readFile(rec.file))).toEqual(Array.from(expected));
    const named = await b.writeStream('clip.WEBM');
    await named.write(bytes('abc'), 0);
    expect((await named.close()).file).toBe(`lib/${ABC_SHA}.webm`);
  });
});

describe('browser fallback: drives and cards', () => {
  it('simulates one removable SD card and keeps a prepared record', async () => {
    const b = createFallbackBridge();
    expect(await b.drives()).toEqual([
      { letter: 'E:', label: 'SD CARD', fs: 'FAT32', total: 31_900_000_000, free: 29_400_000_000, removable: true, serial: 1, show: null },
    ]);
    const fixed = { ...simulatedCard(), letter: 'D:', removable: false };
    g.__mock = { drives: [fixed, { ...simulatedCard(), serial: 77 }], speed: 5 };
    const prepared = g.__mock;
    expect((await b.drives(false)).map((d) => d.letter)).toEqual(['D:', 'E:']);
    expect(await b.drives(true)).toMatchObject([{ letter: 'E:', serial: 77 }]);
    expect(mockRecord()).toBe(prepared);
    expect(mockRecord().speed).toBe(5);
  });

  it('writes a card with copy, verify and done messages and marks its show', async () => {
    g.__mock = { speed: 1000 };
    const b = createFallbackBridge();
    const stage = await b.stageBegin();
    await b.stageText(stage, 'settings.json', '{}');
    await b.stageBytes(stage, '001.jpg', bytes('abcd'));
    await b.stageBytes(stage, '002.jpg', bytes('ef'));
    const seen: ProgressMessage[] = [];
    const result = await b.cardWrite(stage, 'E:', (m) => seen.push(m), 1);
    expect(result).toEqual({ files: 3, bytes: 8, folder: 'E:\\VANTOR_SIGNAGE' });
    expect(seen).toEqual([
      { phase: 'copy', file: '001.jpg', done: 4, total: 8 },
      { phase: 'copy', file: '002.jpg', done: 6, total: 8 },
      { phase: 'copy', file: 'settings.json', done: 8, total: 8 },
      { phase: 'verify', file: '001.jpg', done: 4, total: 8 },
      { phase: 'verify', file: '002.jpg', done: 6, total: 8 },
      { phase: 'verify', file: 'settings.json', done: 8, total: 8 },
      { phase: 'done', file: '', done: 8, total: 8 },
    ]);
    const [card] = await b.drives();
    expect(card.show).toMatchObject({ name: 'show', files: 3, link_only: false });
    expect(mockRecord().lastCard).toMatchObject({ drive: 'E:', stage, files: [{ name: '001.jpg', size: 4 }, { name: '002.jpg' }, { name: 'settings.json' }] });
  });

  it('follows a stage still being filled, and stops when its package is abandoned', async () => {
    g.__mock = { speed: 1000 };
    const b = createFallbackBridge();
    const stage = await b.stageBegin();
    await b.stageBytes(stage, '001.jpg', bytes('abcd'));
    let settled = false;
    const writing = b.cardWrite(stage, 'E:', () => {}, 1, { names: ['001.jpg', 'settings.json'], estimate: 10 });
    void writing.then(() => (settled = true));
    await new Promise((r) => setTimeout(r, 120));
    expect(settled).toBe(false);
    await b.stageText(stage, 'settings.json', '{}');
    expect(await writing).toMatchObject({ files: 2, bytes: 6 });

    const other = await b.stageBegin();
    const abandoned = b.cardWrite(other, 'E:', () => {}, 1, { names: ['001.jpg'], estimate: 4 });
    await b.stageAbandon(other);
    await expect(abandoned).rejects.toThrow('The show was not finished, so the card was left as it was.');
  });

  describe('with fake timers', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('spaces card messages 160 ms and 60 ms apart, divided by the speed', async () => {
      g.__mock = { speed: 2 };
      const b = createFallbackBridge();
      const stage = await b.stageBegin();
      await b.stageBytes(stage, '001.jpg', bytes('a'));
      await b.stageBytes(stage, '002.jpg', bytes('b'));
      const phases: string[] = [];
      const writing = b.cardWrite(stage, 'E:', (m) => phases.push(m.phase));
      await vi.advanceTimersByTimeAsync(79);
      expect(phases).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(phases).toEqual(['copy']);
      await vi.advanceTimersByTimeAsync(80 + 30);
      expect(phases).toEqual(['copy', 'copy', 'verify']);
      await vi.advanceTimersByTimeAsync(30);
      await writing;
      expect(phases).toEqual(['copy', 'copy', 'verify', 'verify', 'done']);
    });

    it('ejects after 300 ms divided by the speed and drops the drive', async () => {
      g.__mock = { speed: 3 };
      const b = createFallbackBridge();
      let answer: boolean | undefined;
      void b.eject('e:').then((a) => (answer = a));
      await vi.advanceTimersByTimeAsync(99);
      expect(answer).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(answer).toBe(true);
      expect(await b.drives()).toEqual([]);
    });
  });

  it('refuses a changed card, a missing drive and an empty stage', async () => {
    g.__mock = { speed: 1000 };
    const b = createFallbackBridge();
    const stage = await b.stageBegin();
    await expect(b.cardWrite(stage, 'E:', () => {})).rejects.toThrow('there is nothing to write yet');
    await b.stageText(stage, 'settings.json', '{}');
    await expect(b.cardWrite(stage, 'E:', () => {}, 2)).rejects.toThrow('The card or stick was changed. Check which one is plugged in and try again.');
    await expect(b.cardWrite(stage, 'F:', () => {})).rejects.toThrow('that drive is no longer there; put the card back in');
  });

  it('links a card only over nothing, a link, or with replace', async () => {
    const b = createFallbackBridge();
    const settings = '{"sync_url":"https://x"}';
    expect(await b.cardLink('E:', settings)).toEqual({ files: 1, bytes: settings.length, folder: 'E:\\VANTOR_SIGNAGE' });
    expect((await b.drives())[0].show).toMatchObject({ name: '', files: 0, link_only: true });
    await expect(b.cardLink('E:', settings)).resolves.toMatchObject({ files: 1 });
    mockRecord().drives[0].show = { name: 'Bakery', files: 4, at: 1, link_only: false };
    await expect(b.cardLink('E:', settings)).rejects.toThrow('HAS_SHOW');
    await expect(b.cardLink('E:', settings, true)).resolves.toMatchObject({ files: 1 });
  });
});

describe('browser fallback: upload', () => {
  async function staged(name: string) {
    const calls: { url: string; init: RequestInit }[] = [];
    let reply = new Response(null, { status: 200 });
    const fetchFake = (async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return reply;
    }) as unknown as typeof fetch;
    const b = createFallbackBridge({ fetch: fetchFake });
    const stage = await b.stageBegin();
    await b.stageBytes(stage, name, bytes('12345'));
    return { b, stage, calls, answer: (r: Response) => (reply = r) };
  }

  it.each([
    ['001.jpg', 'image/jpeg'],
    ['001.JPEG', 'image/jpeg'],
    ['002.png', 'image/png'],
    ['003.webp', 'image/webp'],
    ['004.mp4', 'video/mp4'],
    ['005.m4v', 'video/mp4'],
    ['006.webm', 'video/webm'],
    ['settings.json', 'application/octet-stream'],
  ])('puts %s as %s with the bearer key', async (name, type) => {
    const { b, stage, calls } = await staged(name);
    const seen: ProgressMessage[] = [];
    expect(await b.upload(stage, name, 'https://cloud/m/1', 'k3y', (m) => seen.push(m))).toBe(true);
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe('https://cloud/m/1');
    expect(calls[0].init.method).toBe('PUT');
    expect(calls[0].init.headers).toEqual({ Authorization: 'Bearer k3y', 'Content-Type': type });
    expect(Array.from(calls[0].init.body as Uint8Array)).toEqual(Array.from(bytes('12345')));
    expect(seen.map((m) => [m.done, m.total])).toEqual([[0, 5], [5, 5]]);
  });

  it('fails with the answer message, else the status', async () => {
    const { b, stage, answer } = await staged('001.jpg');
    answer(new Response(JSON.stringify({ message: 'Your plan is full.' }), { status: 403 }));
    await expect(b.upload(stage, '001.jpg', 'https://c/m', 'k', () => {})).rejects.toThrow('Your plan is full.');
    answer(new Response('<html>oops</html>', { status: 502 }));
    await expect(b.upload(stage, '001.jpg', 'https://c/m', 'k', () => {})).rejects.toThrow('HTTP 502');
  });
});

describe('browser fallback: app facts', () => {
  it('answers its version, no update and a made-up export folder', async () => {
    const b = createFallbackBridge();
    expect(b.isApp).toBe(false);
    expect(await b.info()).toEqual({ version: programVersion(), dataDir: '(browser)' });
    expect(await b.checkUpdate()).toBeNull();
    const stage = await b.stageBegin();
    expect(await b.exportFolder(stage)).toMatch(/VANTOR_SIGNAGE$/);
  });
});

import { afterAll, describe, expect, it } from 'vitest';
import { openStudio, stopServer, waitForBoot } from './harness';

afterAll(stopServer);

describe('browser fallback in Chromium', () => {
  it('boots, keeps saved work across a reload, and writes a prepared card at the given speed', async () => {
    const studio = await openStudio({ mock: { speed: 50, drives: [{ letter: 'G:', label: 'SHOP', fs: 'exFAT', total: 8e9, free: 7e9, removable: true, serial: 42, show: null }] } });
    try {
      const { page } = studio;
      expect(await page.evaluate(() => window.__studio.backend.isApp)).toBe(false);
      await page.evaluate(() => window.__studio.ops.newShow({ name: 'Kept across a reload', starter: false }));
      await page.reload();
      await waitForBoot(page);
      const loaded = await page.evaluate(() => window.__studio.backend.loadState());
      expect(loaded.recovered).toBe(false);
      expect(JSON.parse(loaded.json!).shows.map((s: { name: string }) => s.name)).toEqual(['Kept across a reload']);
      expect(await page.evaluate(() => window.__studio.getState().shows[0].name)).toBe('Kept across a reload');

      const run = await page.evaluate(async () => {
        const b = window.__studio.backend;
        const stage = await b.stageBegin();
        await b.stageBytes(stage, '001.jpg', new Uint8Array(1000));
        await b.stageText(stage, 'settings.json', '{}');
        const drives = await b.drives(true);
        const seen: string[] = [];
        const result = await b.cardWrite(stage, drives[0].letter, (m) => seen.push(`${m.phase}:${m.file}:${m.done}/${m.total}`), drives[0].serial);
        const after = await b.drives();
        return { drives, seen, result, show: after[0].show, last: (globalThis as any).__mock.lastCard };
      });
      expect(run.drives.map((d) => d.letter)).toEqual(['G:']);
      expect(run.seen).toEqual([
        'copy:001.jpg:1000/1002', 'copy:settings.json:1002/1002',
        'verify:001.jpg:1000/1002', 'verify:settings.json:1002/1002', 'done::1002/1002',
      ]);
      expect(run.result).toEqual({ files: 2, bytes: 1002, folder: 'G:\\VANTOR_SIGNAGE' });
      expect(run.show).toMatchObject({ name: 'show', files: 2, link_only: false });
      expect(run.last).toMatchObject({ drive: 'G:', files: [{ name: '001.jpg', size: 1000 }, { name: 'settings.json', size: 2 }] });
      expect(studio.errors).toEqual([]);
    } finally {
      await studio.close();
    }
  });
});

// What a screen played today, on its card in Chromium: the "Today" strip of its opening hours and
// the slides that played most, from the hours the screen reported to the project's own service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openStudio, stopServer } from '../browser/harness';
import { card, noSeriousFindings, rail, shot } from './page_helpers';
import { newKey, startCloud, type CloudService } from './cloud_service';

let cloud: CloudService;
beforeAll(async () => {
  cloud = await startCloud();
});
afterAll(async () => {
  await stopServer();
  await cloud?.stop();
});

const HOUR = 3_600_000;
/** The start of the local hour `n` hours from this one. */
const hourFromNow = (n: number) => {
  const d = new Date(Date.now() + n * HOUR);
  d.setMinutes(0, 0, 0);
  return d.getTime();
};
const hhmm = (t: number) => {
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

describe('what a screen played today', () => {
  it('shows the opening hours coloured by playing, dark and off, in words too, and the slides that played most', async () => {
    const s = await openStudio({ mock: { drives: [] } });
    const { page } = s;
    try {
      const key = newKey();
      const screen = await cloud.screen();
      const made = await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name: 'Counter' } });
      expect(made.status).toBe(201);
      const id: string = made.json.screen.id;
      // Two hours ago it played, an hour ago it was dark (no slide for that time), this hour it has sent
      // nothing yet: since it was connected only now, none of this hour counts as off.
      const played = [
        { hour: new Date(hourFromNow(-2)).toISOString(), dark: 600, slides: { '001-soup-of-the-day_8s.jpg': 2400, '002-fresh-bread_8s.jpg': 600 } },
        { hour: new Date(hourFromNow(-1)).toISOString(), dark: 3600, slides: {} },
      ];
      const report = await cloud.call('POST', '/api/v1/player/report', { key: screen.secret, body: { state: 'playing', playing: null, played } });
      expect(report.status).toBe(200);

      // The show on the screen opens two hours ago and closes in two hours.
      await page.evaluate(
        ({ base, key, id, on, off }) => {
          (window as unknown as { __cloudBase: string }).__cloudBase = base;
          const show = window.__studio.ops.newShow({ name: 'Lunch menu', w: 1920, h: 1080, starter: true, trade: 'food', open: false });
          window.__studio.update((d: { workspace: unknown; shows: Array<{ id: string; hours: unknown }>; prefs: { sent?: unknown } }) => {
            d.workspace = { secret: key, created: Date.now(), adopted: true };
            d.shows.find((x) => x.id === show.id)!.hours = { on, off };
            d.prefs.sent = { [id]: [{ showId: show.id, at: Date.now() }] };
          }, false);
        },
        { base: cloud.base, key, id, on: hhmm(hourFromNow(-2)), off: hhmm(hourFromNow(2)) },
      );
      await rail(page).getByRole('button', { name: 'My screens' }).click();

      const strip = card(page, 'Counter').getByRole('region', { name: 'Today' });
      await expect.poll(() => strip.count(), { timeout: 20_000 }).toBe(1);
      const bar = strip.getByRole('img');
      const words = await bar.getAttribute('aria-label');
      expect(words).toMatch(/^Today from .+ until now: playing 50 min, dark 1 h 10 min(, off \d+ min)?\.$/);
      const off = Number(/off (\d+) min/.exec(words!)?.[1] ?? 0);
      expect(off).toBeLessThanOrEqual(1);
      // The bar is drawn in its colours, in proportion: 4 hours, of which 50 minutes playing.
      const widths = await bar.evaluate((el) => {
        const w = (sel: string) => [...el.querySelectorAll(sel)].reduce((n, x) => n + x.getBoundingClientRect().width, 0);
        return { bar: el.getBoundingClientRect().width, playing: w('.today-playing'), dark: w('.today-dark'), later: w('.today-later') };
      });
      expect(widths.bar).toBeGreaterThan(150);
      expect(widths.playing / widths.bar).toBeCloseTo(50 / 240, 1);
      expect(widths.dark / widths.bar).toBeCloseTo(70 / 240, 1);
      expect(await strip.locator('.today-playing').first().evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(40, 199, 111)');
      // The slides that played most, in plain words with their minutes.
      expect(await strip.getByRole('listitem').allInnerTexts()).toEqual(['Soup of the day 40 min', 'Fresh bread 10 min']);
      expect(await strip.innerText()).toContain('Played most today:');
      await noSeriousFindings(page);
      await shot(page, 'screen-today-strip');

      // Another workspace's studio cannot read these hours.
      const other = await cloud.call('GET', `/api/v1/screens/${id}/played`, { key: newKey() });
      expect([other.status, other.json.error]).toEqual([404, 'not_found']);
      // The page still answers.
      await rail(page).getByRole('button', { name: 'Shows' }).click();
      await expect.poll(() => strip.count()).toBe(0);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('reminds in the editor of a slide whose rule never matched on a screen that had the show all week', async () => {
    const s = await openStudio({ mock: { drives: [] } });
    const { page } = s;
    try {
      const key = newKey();
      const screen = await cloud.screen();
      const made = await cloud.call('POST', '/api/v1/screens/claim', { key, body: { code: screen.code, name: 'Counter' } });
      const id: string = made.json.screen.id;
      const version = '20261228-090000-ab12';
      expect((await cloud.call('PUT', `/api/v1/screens/${id}/show`, { key, body: { version, name: 'Lunch menu', files: [], settings: {} } })).status).toBe(200);
      // Over the week the soup played; the brunch slide, kept for Sundays, never did.
      const day = 24 * HOUR;
      const played = [5, 3, 1].map((n) => ({ hour: new Date(hourFromNow(-n * 24)).toISOString(), dark: 0, slides: { '001-soup_8s.jpg': 1800, '003-coffee_8s.jpg': 1800 } }));
      expect((await cloud.call('POST', '/api/v1/player/report', { key: screen.secret, body: { state: 'playing', playing: version, played } })).status).toBe(200);

      const showId = await page.evaluate(
        ({ base, key, id, version, day }) => {
          (window as unknown as { __cloudBase: string }).__cloudBase = base;
          const show = window.__studio.ops.newShow({ name: 'Lunch menu', w: 1920, h: 1080, open: false });
          const slide = (name: string, rule: unknown) => ({ id: `sl_${name}`, type: 'design', name, rule, seconds: 8, doc: { els: [], bg: { type: 'color', color: '#204060' } } });
          window.__studio.update((d: any) => {
            d.workspace = { secret: key, created: Date.now(), adopted: true };
            const x = d.shows.find((v: { id: string }) => v.id === show.id);
            x.slides = [slide('soup', null), slide('brunch', { days: ['sun'] }), slide('coffee', { from: '07:00', to: '11:00' })];
            x.updated = Date.now() - 8 * day;
            x.published = { at: Date.now() - 8 * day + 1000, version, via: 'cloud', screens: [id] };
            d.prefs.sent = { [id]: [{ showId: show.id, at: Date.now() - 8 * day }] };
          }, false);
          return show.id as string;
        },
        { base: cloud.base, key, id, version, day },
      );
      await page.evaluate((showId) => window.__studio.ops.openShow(showId), showId);
      const coach = page.locator('.coach');
      await expect.poll(() => coach.textContent(), { timeout: 20_000 }).toBe('Slide 2 has not played on “Counter” in the last 7 days: its rule never matched.Go to slide 2');
      await coach.getByRole('button', { name: 'Go to slide 2' }).click();
      await expect.poll(() => coach.textContent()).toBe('This slide has not played on “Counter” in the last 7 days: its rule never matched.');
      expect(await page.evaluate(() => window.__studio.ui().slideId)).toBe('sl_brunch');
      await noSeriousFindings(page);
      await shot(page, 'editor-coach-never-played');
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });
});

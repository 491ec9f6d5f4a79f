import { afterAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { openStudio, seriousAxeFindings, stopServer, type StudioPage } from '../browser/harness';
import { canvasPrint, shot } from '../editor/helpers';

afterAll(stopServer);

async function withStudio(run: (s: StudioPage) => Promise<void>) {
  const studio = await openStudio({ mock: { speed: 20, drives: [] }, viewport: { width: 1280, height: 860 } });
  try {
    await run(studio);
    expect(studio.errors).toEqual([]);
  } finally {
    await studio.close();
  }
}

const state = (page: Page) => page.evaluate(() => JSON.parse(JSON.stringify(window.__studio.getState())));
const shown = async (page: Page) => (await state(page)).shows[0];
const slideOf = async (page: Page, id: string) => (await shown(page)).slides.find((s: any) => s.id === id);
const ui = (page: Page) => page.evaluate(() => {
  const { slideId, elId, hotEl } = window.__studio.ui();
  return { slideId, elId, hotEl };
});
const select = (page: Page, slideId: string, elId: string | null = null) =>
  page.evaluate(([s, e]) => window.__studio.setUi({ slideId: s, elId: e }), [slideId, elId] as const);

/** A wide food show with the four starter slides, then a picture, a missing picture and a video, open in the editor. */
async function seedShow(page: Page) {
  await page.evaluate(() => {
    const { ops, update } = window.__studio;
    const show = ops.newShow({ name: 'Lunch', w: 1920, h: 1080, starter: true, trade: 'food', theme: 'ink' });
    const now = Date.now();
    // a square picture drawn here, so the strip and the canvas have a file to show
    const c = document.createElement('canvas');
    c.width = c.height = 120;
    const g = c.getContext('2d')!;
    g.fillStyle = '#2a9d8f';
    g.fillRect(0, 0, 120, 120);
    g.fillStyle = '#e9c46a';
    g.fillRect(30, 30, 60, 60);
    const picture = c.toDataURL('image/png');
    update((d: any) => {
      d.library.pic1 = { id: 'pic1', kind: 'image', name: 'terrace.jpg', file: picture, bytes: 1000, w: 1200, h: 1200, added: now };
      d.library.vid1 = { id: 'vid1', kind: 'video', name: 'promo.mp4', file: picture, poster: picture, bytes: 1000, w: 1920, h: 1080, added: now, duration: 95, silent: true };
      const s = d.shows.find((x: any) => x.id === show.id);
      s.slides.push(
        { id: 'sl_pic', type: 'image', media: 'pic1', fit: 'blur', bg: '#000000', seconds: null, rule: null, name: '' },
        { id: 'sl_gone', type: 'image', media: 'missing', fit: 'cover', bg: '#000000', seconds: null, rule: null, name: '' },
        { id: 'sl_vid', type: 'video', media: 'vid1', rule: null, name: '' },
      );
    });
    window.__studio.setUi({ view: 'editor', showId: show.id, slideId: show.slides[0].id, elId: null });
  });
  return shown(page);
}

const inspector = (page: Page) => page.locator('.inspector');
/** Types into a box and takes it with Enter, as a person finishes a time or a date. */
async function typeInto(box: Locator, text: string) {
  await box.fill(text);
  await box.press('Enter');
}
/** The editor's Undo button. */
const undo = (page: Page) => page.getByRole('button', { name: 'Undo', exact: true }).click();
/** What the editor's canvas shows. */
const drawnSlide = canvasPrint;
/** The selected slide's tile in the strip. */
const tile = (page: Page) => page.locator('.strip-tile.on');

async function noSeriousFindings(page: Page) {
  expect(await seriousAxeFindings(page)).toEqual([]);
}

describe('slide panel of a ready-made slide', () => {
  it('lists the words in reading order, replaces example words as typed, and opens the letters of a box', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const panel = inspector(page);
      await expect.poll(() => panel.getByRole('heading', { name: 'Slide 1' }).isVisible()).toBe(true);
      expect(await panel.getByText('A ready-made slide', { exact: true }).isVisible()).toBe(true);
      expect(await panel.getByText('Type your own words in the boxes below.').isVisible()).toBe(true);
      const boxes = panel.locator('textarea.insp-words');
      const order = await boxes.evaluateAll((list) => list.map((b) => b.getAttribute('data-words-box')!));
      const els = show.slides[0].doc.els;
      expect(order).toHaveLength(els.filter((e: any) => e.type === 'text').length);
      const tops = order.map((id) => els.find((e: any) => e.id === id).y);
      expect(tops[0]).toBe(Math.min(...tops));
      await noSeriousFindings(page);
      await shot(page, 'inspector-designed-slide');

      const id = order[0];
      const before = await drawnSlide(page);
      await boxes.first().click();
      await expect.poll(async () => (await ui(page)).hotEl).toBe(id);
      await page.keyboard.type('Soup of the day');
      const el = (await slideOf(page, show.slides[0].id)).doc.els.find((e: any) => e.id === id);
      expect(el.text).toBe('Soup of the day');
      expect(el.ex).toBeUndefined();
      await expect.poll(() => drawnSlide(page)).not.toBe(before);
      // the whole burst of typing is one undo step
      await undo(page);
      const back = (await slideOf(page, show.slides[0].id)).doc.els.find((e: any) => e.id === id);
      expect(back).toMatchObject({ text: els.find((e: any) => e.id === id).text, ex: true });
      await expect.poll(() => drawnSlide(page)).toBe(before);
      await boxes.first().click();
      await page.keyboard.type('Soup of the day');

      // the tools under the box take no focus from it
      await panel.getByRole('button', { name: 'Bigger' }).click();
      expect(await boxes.first().evaluate((b) => b === document.activeElement)).toBe(true);
      await panel.getByRole('button', { name: 'Color and kind of letters' }).click();
      await expect.poll(() => panel.getByRole('heading', { name: 'These words' }).isVisible()).toBe(true);
      expect((await ui(page)).elId).toBe(id);
      expect(await panel.getByLabel('The words', { exact: true }).inputValue()).toBe('Soup of the day');
    });
  });

  it('seconds: a chip sets the slide’s own time, the show’s time clears it, Other takes 1 to 3600', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const id = show.slides[0].id;
      const panel = inspector(page);
      const chip = (name: string) => panel.getByRole('group', { name: 'How long it stays on the screen' }).getByRole('button', { name, exact: true });
      await expect.poll(() => chip('10 sec').getAttribute('aria-pressed')).toBe('true');
      await chip('15 sec').click();
      expect((await slideOf(page, id)).seconds).toBe(15);
      await expect.poll(() => tile(page).locator('.tile-secs').textContent()).toBe('15 sec');
      await chip('10 sec').click();
      expect((await slideOf(page, id)).seconds).toBeNull();
      await expect.poll(() => tile(page).locator('.tile-secs').textContent()).toBe('10 sec');

      await chip('Other').click();
      const box = panel.getByRole('textbox', { name: 'How many seconds' });
      for (const [typed, stored, left] of [['45', 45, '45'], ['abc', 45, '45'], ['0', 1, '1'], ['99999', 3600, '3600']] as const) {
        await box.fill(typed);
        await box.press('Enter');
        expect((await slideOf(page, id)).seconds).toBe(stored);
        expect(await box.inputValue()).toBe(left);
      }
      // another slide starts with "Other" off again
      await select(page, show.slides[1].id);
      await expect.poll(() => chip('10 sec').getAttribute('aria-pressed')).toBe('true');
      expect(await panel.getByRole('textbox', { name: 'How many seconds' }).count()).toBe(0);
    });
  });

  it('rule: days, hours and dates are stored as chosen and described in the chip', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const id = show.slides[0].id;
      const panel = inspector(page);
      await panel.getByRole('radio', { name: 'Only at certain times' }).click();
      expect((await slideOf(page, id)).rule).toEqual({ open: true });
      const day = (name: string) => panel.getByRole('button', { name, exact: true });
      expect(await day('Sat').getAttribute('aria-pressed')).toBe('true');
      for (const d of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) await day(d).click();
      expect((await slideOf(page, id)).rule.days).toEqual(['sat', 'sun']);
      await typeInto(panel.getByLabel('From this time'), '09:00');
      await typeInto(panel.getByLabel('Until this time'), '11:00');
      expect((await slideOf(page, id)).rule).toEqual({ open: true, days: ['sat', 'sun'], from: '09:00', to: '11:00' });
      await expect.poll(() => panel.locator('.insp-rule-chip').textContent()).toBe('Weekends · 09:00 to 11:00');
      // the strip marks the slide with a clock that tells the same
      await expect.poll(() => tile(page).locator('.tile-rule').getAttribute('title')).toBe('Shows only: Weekends · 09:00 to 11:00');

      await panel.getByRole('button', { name: 'Only between two dates' }).click();
      await typeInto(panel.getByLabel('First day'), '2026-05-10');
      await typeInto(panel.getByLabel('Last day'), '2026-05-01');
      await expect.poll(() => panel.locator('.insp-rule-chip').textContent()).toBe('Weekends · 09:00 to 11:00 · May 1 to May 10');
      await noSeriousFindings(page);
      await shot(page, 'inspector-rule');

      await typeInto(panel.getByLabel('From this time'), '');
      expect((await slideOf(page, id)).rule.from).toBeUndefined();
      // marking the five weekdays again is no day limit at all
      for (const d of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) await day(d).click();
      expect((await slideOf(page, id)).rule.days).toEqual([]);
      await panel.getByRole('radio', { name: 'All the time' }).click();
      expect((await slideOf(page, id)).rule).toBeNull();
      expect(await panel.getByLabel('From this time').count()).toBe(0);
      expect(await tile(page).locator('.tile-rule').count()).toBe(0);
    });
  });
});

describe('element panel', () => {
  it('recolours, lines up, centres and removes words, and "Whole show" leaves the element', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const slide = show.slides[0];
      const title = slide.doc.els.find((e: any) => e.type === 'text' && /special/i.test(e.text));
      await select(page, slide.id, title.id);
      const panel = inspector(page);
      await expect.poll(() => panel.getByRole('heading', { name: 'These words' }).isVisible()).toBe(true);
      const el = async () => (await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === title.id);

      const before = await drawnSlide(page);
      await panel.getByRole('button', { name: 'Color #FF4F18' }).click();
      expect((await el()).color).toBe('#FF4F18');
      expect(await panel.getByRole('button', { name: 'Color #FF4F18' }).getAttribute('aria-pressed')).toBe('true');
      await expect.poll(() => drawnSlide(page)).not.toBe(before);

      await panel.getByRole('radio', { name: 'Right' }).click();
      expect((await el()).align).toBe('right');
      await panel.getByRole('button', { name: 'More: letters, capitals, shadow' }).click();
      await panel.getByLabel('Kind of letters').selectOption({ label: 'Georgia (classic)' });
      await panel.getByLabel('How thick').selectOption({ label: 'Very thick' });
      await panel.getByRole('switch', { name: 'ALL IN CAPITALS' }).click();
      expect(await el()).toMatchObject({ font: 'serif', weight: 800, upper: true });
      await panel.getByRole('button', { name: 'More: in front, behind, center' }).click();
      await panel.getByRole('button', { name: 'Center left to right' }).click();
      const placed = await el();
      expect(placed.x).toBe(Math.round((1920 - placed.w) / 2));
      await noSeriousFindings(page);
      await shot(page, 'inspector-element-words');

      await panel.getByRole('tab', { name: 'Whole show' }).click();
      expect((await ui(page)).elId).toBeNull();
      await panel.getByRole('tab', { name: 'This slide' }).click();
      await select(page, slide.id, title.id);
      await panel.getByRole('button', { name: 'Remove these words' }).click();
      expect(await el()).toBeUndefined();
      expect((await ui(page)).elId).toBeNull();
      await expect.poll(() => panel.getByRole('heading', { name: 'Slide 1' }).isVisible()).toBe(true);
    });
  });

  it('a colored box and a phone code: see-through, Wi-Fi name with a semicolon, back to the web and to Wi-Fi', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const slide = show.slides[0];
      const panel = inspector(page);
      await panel.getByRole('button', { name: 'More for this slide: colors, background, extra boxes' }).click();
      await panel.getByRole('button', { name: 'A colored box' }).click();
      await expect.poll(() => panel.getByRole('heading', { name: 'This colored box' }).isVisible()).toBe(true);
      const boxId = (await ui(page)).elId!;
      const see = panel.getByLabel('See-through');
      await see.focus();
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      const box = (await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === boxId);
      expect(box.opacity).toBeCloseTo(0.9);
      // a slider moved step by step is one undo step, and the box stays
      await undo(page);
      expect((await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === boxId)).toMatchObject({ id: boxId });
      expect((await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === boxId).opacity).toBeUndefined();
      await see.focus();
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      const corners = panel.getByLabel('Round corners');
      expect(Number(await corners.getAttribute('max'))).toBe(Math.round(Math.min(box.w, box.h) / 2));
      await noSeriousFindings(page);
      await shot(page, 'inspector-element-box');

      await select(page, slide.id, null);
      await panel.getByRole('button', { name: 'More for this slide: colors, background, extra boxes' }).click();
      await panel.getByRole('button', { name: 'A phone code' }).click();
      await expect.poll(() => panel.getByRole('heading', { name: 'This phone code' }).isVisible()).toBe(true);
      const codeId = (await ui(page)).elId!;
      const code = async () => (await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === codeId).value;
      expect(await code()).toBe('https://example.com');
      await panel.getByRole('radio', { name: 'Joins your Wi-Fi' }).click();
      expect(await code()).toBe('WIFI:T:nopass;S:Guest;;');
      await panel.getByLabel('Name of your Wi-Fi').fill('Bar;Cafe');
      await panel.getByLabel('Wi-Fi password').fill('pa:ss');
      expect(await code()).toBe('WIFI:T:WPA;S:Bar\\;Cafe;P:pa\\:ss;;');
      expect(await panel.getByLabel('Name of your Wi-Fi').inputValue()).toBe('Bar;Cafe');
      await noSeriousFindings(page);
      await shot(page, 'inspector-element-code');
      await panel.getByRole('radio', { name: 'Opens a web page' }).click();
      expect(await code()).toBe('https://example.com');
      await panel.getByRole('radio', { name: 'Joins your Wi-Fi' }).click();
      expect(await code()).toBe('WIFI:T:nopass;S:Guest;;');
      expect(await panel.getByLabel('Wi-Fi password').inputValue()).toBe('');
    });
  });
});

/** A small PNG made in the page, as the file chooser would hand it over. */
async function pngFile(page: Page, name: string, colour: string) {
  const data = await page.evaluate((fill) => {
    const c = document.createElement('canvas');
    c.width = 160;
    c.height = 90;
    const g = c.getContext('2d')!;
    g.fillStyle = fill;
    g.fillRect(0, 0, 160, 90);
    return c.toDataURL('image/png').split(',')[1];
  }, colour);
  return { name, mimeType: 'image/png', buffer: Buffer.from(data, 'base64') };
}

describe('pictures on a ready-made slide', () => {
  it('fills an empty picture box and puts a picture behind the words, darkened and blurred', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const slide = show.slides.find((s: any) => s.doc.els.some((e: any) => e.type === 'image' && !e.media));
      const boxId = slide.doc.els.find((e: any) => e.type === 'image').id;
      await select(page, slide.id);
      const panel = inspector(page);
      const before = await drawnSlide(page);
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), panel.getByRole('button', { name: 'Choose your picture' }).click()]);
      await chooser.setFiles(await pngFile(page, 'salmon.png', '#e76f51'));
      await expect.poll(async () => (await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === boxId).media).toBeTruthy();
      const media = (await slideOf(page, slide.id)).doc.els.find((e: any) => e.id === boxId).media;
      expect((await state(page)).library[media]).toMatchObject({ kind: 'image', name: 'salmon.png' });
      await expect.poll(() => panel.getByRole('button', { name: 'Change the picture', exact: true }).isVisible()).toBe(true);
      await expect.poll(() => drawnSlide(page)).not.toBe(before);

      await panel.getByRole('button', { name: 'More for this slide: colors, background, extra boxes' }).click();
      const [second] = await Promise.all([page.waitForEvent('filechooser'), panel.getByRole('radio', { name: 'A picture' }).click()]);
      await second.setFiles(await pngFile(page, 'kitchen.png', '#264653'));
      await expect.poll(async () => (await slideOf(page, slide.id)).doc.bg.type).toBe('image');
      const bg = (await slideOf(page, slide.id)).doc.bg;
      expect(bg).toMatchObject({ dim: 0.35, color: '#15171A' });
      expect((await state(page)).library[bg.media].name).toBe('kitchen.png');
      const darker = panel.getByLabel('Make the picture darker, so the words stand out');
      await darker.focus();
      await page.keyboard.press('End');
      await panel.getByLabel('Make the picture blurry').focus();
      await page.keyboard.press('ArrowRight');
      expect((await slideOf(page, slide.id)).doc.bg).toMatchObject({ dim: 0.85, blur: 0.5 });
      expect(await panel.getByRole('button', { name: 'Change the picture behind the words' }).isVisible()).toBe(true);
      await noSeriousFindings(page);
      await shot(page, 'inspector-more-panel');

      await panel.getByRole('radio', { name: 'One color' }).click();
      expect((await slideOf(page, slide.id)).doc.bg).toEqual({ type: 'color', color: '#15171A' });
    });
  });
});

describe('picture and video slides', () => {
  it('fits a picture, names what is missing, and sets the show’s video choices', async () => {
    await withStudio(async ({ page }) => {
      await seedShow(page);
      const panel = inspector(page);
      await select(page, 'sl_pic');
      await expect.poll(() => panel.getByText('Your picture · terrace', { exact: true }).isVisible()).toBe(true);
      expect(await panel.getByText('The empty space is filled with a soft, darker blur of your picture.').isVisible()).toBe(true);
      await panel.getByRole('button', { name: 'Change the empty space around the picture' }).click();
      await panel.getByRole('radio', { name: 'One color' }).click();
      expect((await slideOf(page, 'sl_pic')).fit).toBe('contain');
      await expect.poll(() => panel.getByText('The empty space is filled with one color.').isVisible()).toBe(true);
      await panel.getByRole('button', { name: 'Color #0B2545' }).click();
      expect((await slideOf(page, 'sl_pic')).bg).toBe('#0B2545');
      await noSeriousFindings(page);
      await shot(page, 'inspector-picture-slide');
      await panel.getByRole('radio', { name: /^Fill the screen/ }).click();
      expect((await slideOf(page, 'sl_pic')).fit).toBe('cover');
      expect(await panel.getByText('The empty space is filled', { exact: false }).count()).toBe(0);
      await panel.getByRole('radio', { name: /^Show all of it/ }).click();
      expect((await slideOf(page, 'sl_pic')).fit).toBe('blur');

      await select(page, 'sl_gone');
      await expect.poll(() => panel.getByText('This picture is missing. Remove the slide, or add the picture again.').isVisible()).toBe(true);

      await select(page, 'sl_vid');
      await expect.poll(() => panel.getByText('This video plays to its end (about 2 minutes), then the show moves on.').isVisible()).toBe(true);
      expect(await panel.getByText('Studio could not keep the sound of this video, so it plays without sound.').isVisible()).toBe(true);
      expect(await panel.getByText('How long it stays on the screen').count()).toBe(0);
      await panel.getByRole('switch', { name: 'Play the sound of videos' }).click();
      await panel.getByRole('radio', { name: 'Fill the screen' }).click();
      expect(await shown(page)).toMatchObject({ sound: true, videoFit: 'cover' });
      await noSeriousFindings(page);
      await shot(page, 'inspector-video-slide');
    });
  });
});

describe('whole-show panel', () => {
  it('sets the show’s time, fade, night hours, turn and staff code', async () => {
    await withStudio(async ({ page }) => {
      await seedShow(page);
      const panel = inspector(page);
      await panel.getByRole('tab', { name: 'Whole show' }).click();
      await expect.poll(() => panel.getByRole('heading', { name: 'The whole show' }).isVisible()).toBe(true);
      expect(await panel.getByText(/^7 slides · plays for about 3 minutes, then starts again$/).isVisible()).toBe(true);
      await panel.getByRole('group', { name: 'How long each picture stays' }).getByRole('button', { name: '5 sec', exact: true }).click();
      await panel.getByRole('radio', { name: 'Slow fade' }).click();
      expect(await shown(page)).toMatchObject({ seconds: 5, transition_ms: 1400 });
      // slides without their own time follow the show, in the strip too
      await expect.poll(() => page.locator('.strip-tile .tile-secs').first().textContent()).toBe('5 sec');

      await panel.getByRole('button', { name: 'More options: night hours, sideways picture, staff code' }).click();
      await panel.getByRole('switch', { name: 'Turn the screen dark at night' }).click();
      expect((await shown(page)).hours).toEqual({ on: '07:00', off: '22:00' });
      await typeInto(panel.getByLabel('Light from'), '06:30');
      expect((await shown(page)).hours).toEqual({ on: '06:30', off: '22:00' });
      await panel.getByRole('radio', { name: 'Quarter', exact: true }).click();
      const pin = panel.getByRole('textbox', { name: "Change the screen's staff code" });
      await pin.pressSequentially('12ab-34');
      expect((await shown(page)).pin).toBe('1234');
      expect(await pin.inputValue()).toBe('1234');
      expect((await shown(page)).rotate).toBe(90);
      await noSeriousFindings(page);
      await shot(page, 'inspector-whole-show');
      await panel.getByRole('switch', { name: 'Turn the screen dark at night' }).click();
      expect((await shown(page)).hours).toBeNull();
      expect(await panel.getByLabel('Light from').count()).toBe(0);
    });
  });
});

/** Tabs through the inspector from its first tab and answers every control that took the focus. */
async function tabThrough(page: Page, panel: Locator): Promise<{ visited: number; reachable: number }> {
  await panel.getByRole('tab', { selected: true }).focus();
  const seen = new Set<string>();
  for (let i = 0; i < 200; i++) {
    const inside = await page.evaluate(() => {
      const a = document.activeElement as HTMLElement | null;
      if (!a || !a.closest('.inspector')) return null;
      a.dataset.visited = '1';
      return a.outerHTML.slice(0, 80) + ':' + [...document.querySelectorAll('.inspector *')].indexOf(a);
    });
    if (inside === null) break;
    seen.add(inside);
    await page.keyboard.press('Tab');
  }
  const reachable = await panel.evaluate((root) => {
    const list = [...root.querySelectorAll<HTMLElement>('button, input, select, textarea')].filter(
      (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && el.getClientRects().length > 0,
    );
    return list.filter((el) => !el.dataset.visited).map((el) => el.outerHTML.slice(0, 100));
  });
  expect(reachable).toEqual([]);
  return { visited: seen.size, reachable: reachable.length };
}

describe('keyboard alone', () => {
  it('reaches every control of each panel with Tab and works them with the keys', async () => {
    await withStudio(async ({ page }) => {
      const show = await seedShow(page);
      const panel = inspector(page);
      await expect.poll(() => panel.getByRole('heading', { name: 'Slide 1' }).isVisible()).toBe(true);
      // open every disclosure first, so that what they hold is counted too
      const openAll = async () => {
        const closed = panel.locator('.disclosure-head[aria-expanded="false"]');
        for (let n = await closed.count(); n > 0; n = await closed.count()) {
          await closed.first().focus();
          await page.keyboard.press('Enter');
          await expect.poll(() => closed.count()).toBeLessThan(n);
        }
      };
      await panel.getByRole('radio', { name: 'All the time' }).focus();
      await page.keyboard.press('ArrowRight');
      await expect.poll(async () => (await slideOf(page, show.slides[0].id)).rule).toEqual({ open: true });
      await openAll();
      expect((await tabThrough(page, panel)).visited).toBeGreaterThan(20);

      // a day toggled with Space, a time typed into its box
      await panel.getByRole('button', { name: 'Sun', exact: true }).focus();
      await page.keyboard.press('Space');
      expect((await slideOf(page, show.slides[0].id)).rule.days).toEqual(['mon', 'tue', 'wed', 'thu', 'fri', 'sat']);

      await select(page, show.slides[0].id, show.slides[0].doc.els[0].id);
      await expect.poll(() => panel.locator('.insp-element').count()).toBe(1);
      await openAll();
      await tabThrough(page, panel);

      await select(page, 'sl_pic');
      await openAll();
      await tabThrough(page, panel);

      await select(page, 'sl_vid');
      await expect.poll(() => panel.getByRole('heading', { name: 'Video' }).isVisible()).toBe(true);
      await tabThrough(page, panel);

      await panel.getByRole('tab', { name: 'This slide' }).focus();
      await page.keyboard.press('ArrowRight');
      await expect.poll(() => panel.getByRole('heading', { name: 'The whole show' }).isVisible()).toBe(true);
      await openAll();
      await tabThrough(page, panel);
      await panel.getByRole('radio', { name: 'Soft fade' }).focus();
      await page.keyboard.press('ArrowRight');
      await panel.getByRole('switch', { name: 'Turn the screen dark at night' }).focus();
      await page.keyboard.press('Space');
      // A key's change is waited for, as the user waits to see the switch turn.
      await expect.poll(async () => (await shown(page)).hours).toEqual({ on: '07:00', off: '22:00' });
      expect(await shown(page)).toMatchObject({ transition_ms: 1400 });

      // An arrow's choice follows the focus only while it stays in the group: a control focused
      // before the next frame (a quick Tab) keeps it, and its key is not taken by the radio.
      const kept = await panel.evaluate(async (root) => {
        const slow = [...root.querySelectorAll<HTMLElement>('[role="radio"]')].find((b) => b.textContent === 'Slow fade')!;
        slow.focus();
        slow.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true, cancelable: true }));
        const away = root.querySelector<HTMLElement>('[role="switch"]')!;
        away.focus();
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return document.activeElement === away;
      });
      expect(kept).toBe(true);
      expect(await shown(page)).toMatchObject({ transition_ms: 600 });
    });
  });
});

// A show for the publish tests, made in the page through the automation hook.
import type { Page } from 'playwright-core';
import '../browser/globals.d';

/** A show of `slides` designed slides; `clean` takes away example words, empty picture boxes and example codes. */
export async function makeShow(page: Page, name: string, slides: number, clean: boolean): Promise<string> {
  return page.evaluate(
    ({ name, slides, clean }) => {
      const { ops, update, setUi } = window.__studio;
      const show = ops.newShow({ name, w: 1920, h: 1080, starter: true, trade: 'food', open: false });
      update((d: any) => {
        const s = d.shows.find((x: any) => x.id === show.id);
        s.slides = s.slides.slice(0, slides);
        if (clean) {
          for (const slide of s.slides) {
            slide.doc.els = slide.doc.els.filter((el: any) => !(el.type === 'image' && !el.media));
            for (const el of slide.doc.els) {
              delete el.ex;
              if (el.type === 'qr') el.value = 'https://my-cafe.test/menu';
            }
          }
        }
      });
      setUi({ view: 'home', showId: null });
      return show.id as string;
    },
    { name, slides, clean },
  );
}

// The catalogue of starter designs and what the studio asks of it.
import type { DesignDoc } from '../model/types';
import { GROUP_HEADINGS, type StarterDesign } from './design-types';
import { birthday, quote, team, thanks, welcome } from './designs-hello';
import { closed, directory, event, hiring, hours, notice, safety, schedule, steps, words } from './designs-know';
import { photo, split } from './designs-photo';
import { review, scan, social, wifi } from './designs-scan';
import { menu, newin, offer, price, sale, soon, special } from './designs-sell';
import { makeKit } from './kit';
import { theme } from './themes';
import { trade } from './trades';

export const DESIGNS: readonly StarterDesign[] = [
  welcome, offer, menu, price, special, sale, newin, soon, hours, event, schedule, notice, closed, directory,
  hiring, safety, steps, words, scan, wifi, review, social, photo, split, team, birthday, quote, thanks,
];

export function findDesign(id: string): StarterDesign | undefined {
  return DESIGNS.find((d) => d.id === id);
}

/** The design built for a W × H show in a theme; the document remembers the theme id it was given. */
export function buildDesign(id: string, W: number, H: number, themeId = 'ink'): DesignDoc {
  const design = findDesign(id);
  if (!design) throw new Error(`There is no ready-made slide called "${id}".`);
  const doc = design.build(makeKit(W, H, theme(themeId)));
  return { theme: themeId, template: id, ...doc };
}

export interface StarterSlide {
  name: string;
  doc: DesignDoc;
}

/** The four slides a new show of this trade starts with. */
export function starterSet(W: number, H: number, themeId: string, tradeId: string): StarterSlide[] {
  return trade(tradeId).starters.map((id) => ({ name: '', doc: buildDesign(id, W, H, themeId) }));
}

export interface GalleryGroup {
  heading: string;
  designs: StarterDesign[];
}

/** The designs a trade offers, grouped; groups in the order their first design stands in the list. */
export function galleryGroups(tradeId: string): GalleryGroup[] {
  const offered = trade(tradeId).offered ?? DESIGNS.map((d) => d.id);
  const groups = new Map<string, StarterDesign[]>();
  for (const id of offered) {
    const design = findDesign(id);
    if (!design) continue;
    const list = groups.get(design.group) ?? [];
    list.push(design);
    groups.set(design.group, list);
  }
  return [...groups].map(([group, designs]) => ({ heading: GROUP_HEADINGS[group as keyof typeof GROUP_HEADINGS], designs }));
}

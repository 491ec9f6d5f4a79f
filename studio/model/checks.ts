// Show checks: what stops a show from being published, and what is worth a look first.

import { EXAMPLE_DOMAIN, EXAMPLE_WIFI } from './examples';
import type { DesignSlide, Finding, LibraryEntry, Show } from './types';

const QUOTE_OPEN = '\u201C';
const QUOTE_CLOSE = '\u201D';

function designFindings(slide: DesignSlide, index: number): Finding[] {
  const n = index + 1;
  const base = { level: 'look' as const, slide: index, id: slide.id };
  const els = slide.doc?.els ?? [];
  const found: Finding[] = [];

  const example = els.find((el) => el.type === 'text' && el.ex && (el.text ?? '').trim() !== '');
  if (example && example.type === 'text') {
    const line = (example.text ?? '').trim().split(/\r?\n/)[0].slice(0, 28);
    found.push({
      ...base,
      kind: 'words',
      el: example.id,
      text: `Slide ${n} still has our example words (${QUOTE_OPEN}${line}${QUOTE_CLOSE}).`,
    });
  }
  if (els.some((el) => el.type === 'image' && !el.media)) {
    found.push({ ...base, kind: 'picture', text: `Slide ${n} has an empty picture box. It will show as a plain color.` });
  }
  const domain = EXAMPLE_DOMAIN.toLowerCase();
  const wifi = EXAMPLE_WIFI.toLowerCase();
  const isExample = (value: string) => value.toLowerCase().includes(domain) || value.toLowerCase() === wifi;
  if (els.some((el) => el.type === 'qr' && typeof el.value === 'string' && isExample(el.value))) {
    found.push({
      ...base,
      kind: 'code',
      text: `Slide ${n}: the square phone code still leads to our example. Set your own link.`,
    });
  }
  return found;
}

export function showChecks(show: Show, library: Record<string, LibraryEntry>): Finding[] {
  const findings: Finding[] = [];
  show.slides.forEach((slide, index) => {
    if (slide.type === 'design') {
      findings.push(...designFindings(slide, index));
    } else if (!library[slide.media]) {
      const what = slide.type === 'video' ? 'video' : 'picture';
      findings.push({
        level: 'stop',
        kind: 'missing',
        slide: index,
        id: slide.id,
        text: `Slide ${index + 1}: the ${what} is missing. Remove the slide, or add the file again.`,
      });
    }
  });
  return findings;
}

// The pages and notices drawn over the show: "Connect this screen" with its code, the waiting page,
// the screen's name when someone asks which screen it is, and a short message along the bottom.
import { MAKER_LINKS } from '../../../studio/model/maker';
import { el } from './dom';
import type { Overlay } from './source';

/** "K7P4QX" as the screen shows it: "K7P 4QX". */
export const codeInThrees = (code: string): string => {
  const plain = code.replace(/[^0-9A-Za-z]/g, '').toUpperCase();
  return plain.length > 3 ? `${plain.slice(0, 3)} ${plain.slice(3)}` : plain;
};

/** A web address shown without its scheme and trailing slash: "vantorsignage.com/studio". */
export const shortAddress = (url: string): string => url.replace(/^https?:\/\//i, '').replace(/\/+$/, '');

export interface Notice {
  pairing: { code: string; studioUrl: string } | null;
  connected?: { name: string } | null;
  status: string | null;
}

const quoted = (text: string) => `\u201C${text}\u201D`;

/** A paired screen before its first show: it is connected, and the studio is where a show comes from. */
function connectedWords(name: string): HTMLElement[] {
  return [
    el('h1', { class: 'connect-title' }, 'This screen is connected'),
    el(
      'p',
      { class: 'connect-how' },
      name
        ? `It is connected to Vantor Redavez Studio as ${quoted(name)} and waits for its first show.`
        : 'It is connected to Vantor Redavez Studio and waits for its first show.',
    ),
    el(
      'p',
      { class: 'connect-how' },
      name
        ? `In the studio, open \u201CMy screens\u201D and press \u201CSend a show\u201D beside ${quoted(name)}. The show appears here by itself.`
        : 'In the studio, open \u201CMy screens\u201D and press \u201CSend a show\u201D. The show appears here by itself.',
    ),
  ];
}

/** What the screen shows without a show to play. */
export function renderWaiting(box: HTMLElement, notice: Notice): void {
  const address = shortAddress(notice.pairing?.studioUrl || MAKER_LINKS.download);
  const body = notice.connected && !notice.pairing
    ? connectedWords(notice.connected.name)
    : notice.pairing
    ? [
        el('h1', { class: 'connect-title' }, 'Connect this screen'),
        el('p', { class: 'connect-code', 'aria-label': `The code is ${notice.pairing.code.split('').join(' ')}` }, codeInThrees(notice.pairing.code)),
        el(
          'p',
          { class: 'connect-how' },
          'On your computer, open Vantor Redavez Studio, go to \u201CMy screens\u201D and press \u201CConnect a screen\u201D. Type this code there.',
        ),
        el('p', { class: 'connect-address' }, 'No Studio yet? Get it free at ', el('b', {}, address)),
      ]
    : [
        el('h1', { class: 'connect-title' }, 'This screen is ready for a show'),
        el(
          'p',
          { class: 'connect-how' },
          'Put in a memory card or USB stick with a show from Vantor Redavez Studio. The screen copies it and starts playing.',
        ),
        el(
          'p',
          { class: 'connect-how' },
          'To send shows over the internet instead: tap the top left corner 5 times, type the staff code and choose \u201CConnect to Vantor Redavez Studio\u201D.',
        ),
        el('p', { class: 'connect-address' }, 'Vantor Redavez Studio is free at ', el('b', {}, address)),
      ];
  const status = notice.status ? [el('p', { class: 'connect-status', role: 'status' }, notice.status)] : [];
  const key = JSON.stringify(notice);
  if (box.dataset.key === key) return;
  box.dataset.key = key;
  box.replaceChildren(el('div', { class: 'connect-card' }, ...body, ...status));
}

/** A show without any slide file: said plainly rather than left as a dark screen nobody understands. */
export function renderEmptyShow(box: HTMLElement): void {
  if (box.dataset.key === 'empty') return;
  box.dataset.key = 'empty';
  box.replaceChildren(
    el(
      'div',
      { class: 'connect-card' },
      el('h1', { class: 'connect-title' }, 'This show has no slides'),
      el('p', { class: 'connect-how' }, 'Add slides to the show in Vantor Redavez Studio and put it on this screen again.'),
    ),
  );
}

/** Shows or hides the screen's name and the message for the time they were asked for. */
export function renderOverlay(identify: HTMLElement, message: HTMLElement, overlay: Overlay, now: number): void {
  const naming = overlay.identifyUntil !== null && overlay.identifyUntil > now;
  if (identify.hidden === naming) identify.hidden = !naming;
  const name = overlay.identifyText || 'This screen';
  if (naming && identify.textContent !== name) identify.replaceChildren(el('span', {}, name));
  const text = overlay.message && overlay.message.until > now ? overlay.message.text.replace(/\s+/g, ' ').trim() : '';
  if (message.hidden !== (text === '')) message.hidden = text === '';
  if (text && message.textContent !== text) message.replaceChildren(el('span', {}, text));
}

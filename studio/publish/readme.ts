// The README a person finds on a written card. Lines end with CR LF so that Notepad shows them.
import { MAKER_LINKS } from '../model/maker';
import type { Show } from '../model/types';
import { MAKER_NAME } from './manifest';

export function readmeText(show: Pick<Show, 'name'>, names: readonly string[], made: Date = new Date(), locale?: string): string {
  const lines = [
    'VANTOR SIGNAGE SHOW CARD',
    '='.repeat(21),
    '',
    `Show:    ${show.name ?? ''}`,
    `Slides:  ${names.length}`,
    `Made:    ${made.toLocaleString(locale)} with ${MAKER_NAME}`,
    '',
    'HOW TO USE',
    '1. Put this card or stick into the screen.',
    '2. The screen switches to this show within a few seconds and copies it into its own memory.',
    '3. Leave it in for a minute (longer for big videos). After that you can take it out;',
    '   the screen keeps playing. Leaving it in is fine too.',
    '',
    `To change the show, open ${MAKER_NAME} and write the card again.`,
    'Do not rename the VANTOR_SIGNAGE folder or the files in it.',
    '',
    `Free software and help: ${MAKER_LINKS.help}`,
  ];
  return lines.map((line) => line + '\r\n').join('');
}

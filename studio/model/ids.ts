// Identifiers: prefix, underscore, then time, counter and two random numbers in base 36, cut to 24
// characters. The counter keeps two identifiers made in the same millisecond apart.

let counter = 0;

function randomWords(): [number, number] {
  const words = new Uint32Array(2);
  globalThis.crypto.getRandomValues(words);
  return [words[0], words[1]];
}

export function makeId(prefix = 'id', now: number = Date.now()): string {
  const [a, b] = randomWords();
  const body = now.toString(36) + (counter++).toString(36) + a.toString(36) + b.toString(36);
  return (prefix + '_' + body).slice(0, 24);
}

export const newShowId = (): string => makeId('show');
export const newSlideId = (): string => makeId('sl');
export const newElementId = (): string => makeId('el');

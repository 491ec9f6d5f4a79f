// The colour choice's swatches and the colour texts it stores.

export const PALETTE = [
  '#FFFFFF', '#F7F6F3', '#15171A', '#000000', '#FF4F18', '#D7263D', '#FFB703',
  '#F4CE14', '#28C76F', '#00A878', '#5BC0EB', '#0B2545', '#7B2CBF', '#9A9DA3',
] as const;

export const MAX_SWATCHES = 16;

const HEX6 = /^#[0-9a-f]{6}$/i;

export const isHexColour = (value: unknown): value is string => typeof value === 'string' && HEX6.test(value);

/** The given extra colours, then the palette: in capitals, each once, at most 16. */
export function swatchColours(extras: readonly string[] = []): string[] {
  const out: string[] = [];
  for (const c of [...extras, ...PALETTE]) {
    if (!isHexColour(c)) continue;
    const upper = c.toUpperCase();
    if (!out.includes(upper)) out.push(upper);
    if (out.length === MAX_SWATCHES) break;
  }
  return out;
}

export const sameColour = (a: string | null | undefined, b: string | null | undefined): boolean =>
  !!a && !!b && a.toLowerCase() === b.toLowerCase();

/** Where the system picker starts: the value when it is a "#RRGGBB" text, else black. */
export const pickerStart = (value: string | null | undefined): string => (isHexColour(value) ? value.toLowerCase() : '#000000');

/** A picked colour as the document keeps it. */
export const storedColour = (picked: string): string => picked.toUpperCase();

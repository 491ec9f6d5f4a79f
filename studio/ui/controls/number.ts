// The rules of the number box, kept apart from its drawing.

export interface NumberRange {
  min?: number;
  max?: number;
  step?: number;
}

export function clampNumber(value: number, { min = 0, max = 99999 }: NumberRange = {}): number {
  return Math.min(max, Math.max(min, value));
}

/** The value a typed text settles to: the previous value when the text is not a number. */
export function settleTyped(text: string, previous: number, range: NumberRange = {}): number {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '' || !/^[-+]?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return previous;
  return clampNumber(Number(cleaned), range);
}

/** Up and Down add or take away one step, staying inside the range. */
export function stepNumber(value: number, direction: 1 | -1, range: NumberRange = {}): number {
  const step = range.step ?? 1;
  const next = Math.round((value + direction * step) / step) * step;
  return clampNumber(Number(next.toFixed(6)), range);
}

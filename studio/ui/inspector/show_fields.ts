// Values of the whole-show panel's fields.

export const NIGHT_DEFAULT = { on: '07:00', off: '22:00' } as const;
export const PIN_MAX = 12;

/** A staff code as typed: digits only, at most 12. */
export const digitsOnly = (typed: string): string => typed.replace(/\D+/g, '').slice(0, PIN_MAX);

// The pairing code a screen shows: six letters and digits, typed however the user likes.
export const CODE_LENGTH = 6;
/** The box takes a little more than the code, so that a space or hyphen typed between fits. */
export const CODE_BOX_MAX = 8;

/** The code as sent: capitals, letters and digits only, at most six. */
export function typedCode(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, CODE_LENGTH);
}

/** The code as the box shows it: a space after the third character. */
export function codeInBox(code: string): string {
  return code.length > 3 ? `${code.slice(0, 3)} ${code.slice(3)}` : code;
}

/** The code in the drawing of a screen: padded with dots to six, split three and three. */
export function codeInDrawing(code: string): string {
  const padded = (code + '\u00B7'.repeat(CODE_LENGTH)).slice(0, CODE_LENGTH);
  return `${padded.slice(0, 3)} ${padded.slice(3)}`;
}

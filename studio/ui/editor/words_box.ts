// The editor hands typing over to the inspector's words box of a text element. The box carries
// `data-words-box` with the element's id; failing that, the first text area of the side column.

export const WORDS_BOX_ATTR = 'data-words-box';
/** Marks the canvas's keyboard stand-in of an element, where focus returns when its words box is left. */
export const EL_KEY_ATTR = 'data-el-key';

export function findWordsBox(elId: string): HTMLTextAreaElement | HTMLInputElement | null {
  const own = document.querySelector<HTMLTextAreaElement | HTMLInputElement>(`[${WORDS_BOX_ATTR}="${CSS.escape(elId)}"]`);
  return own ?? document.querySelector<HTMLTextAreaElement>('.editor-side textarea');
}

/** Puts the focus into the element's words box, all selected or with the caret at the end. */
export function focusWordsBox(elId: string, selectAll: boolean): boolean {
  const box = findWordsBox(elId);
  if (!box) return false;
  box.focus();
  const end = box.value.length;
  if (selectAll) box.setSelectionRange(0, end);
  else box.setSelectionRange(end, end);
  return true;
}

/** Leaves the words box for the element's place on the canvas, so the editor's keys act again. */
export function leaveWordsBox(elId: string): void {
  const key = document.querySelector<HTMLElement>(`[${EL_KEY_ATTR}="${CSS.escape(elId)}"]`);
  if (key) key.focus();
  else leaveTextField();
}

/** Takes the focus out of a text box or list, if one has it. */
export function leaveTextField(): void {
  const active = document.activeElement as HTMLElement | null;
  if (active && (active.tagName === 'TEXTAREA' || active.tagName === 'INPUT' || active.tagName === 'SELECT' || active.isContentEditable)) active.blur();
}

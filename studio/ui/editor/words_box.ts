// The editor hands typing over to the inspector's words box of a text element. The box carries
// `data-words-box` with the element's id; failing that, the first text area of the side column.

export const WORDS_BOX_ATTR = 'data-words-box';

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

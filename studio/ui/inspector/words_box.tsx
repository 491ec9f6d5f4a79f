import { useStudio } from '../shell/context';
import type { TextElement } from '../../model/types';
import { WORDS_BOX_ATTR } from '../editor/words_box';

/**
 * The box that holds an element's words. Example words are selected whole when the box is entered,
 * so the first key replaces them; while the box has the focus its element is outlined on the canvas.
 */
export function WordsBox({ slideId, el, rows, id, describedBy }: { slideId: string; el: TextElement; rows: number; id?: string; describedBy?: string }) {
  const { store, ops } = useStudio();
  const example = !!el.ex;
  return (
    <textarea
      id={id}
      class="text-input insp-words"
      {...{ [WORDS_BOX_ATTR]: el.id }}
      rows={rows}
      placeholder="Type here"
      spellcheck={false}
      aria-describedby={describedBy}
      value={el.text ?? ''}
      onMouseDown={(e) => {
        const box = e.currentTarget as HTMLTextAreaElement;
        if (!example || document.activeElement === box || e.button !== 0) return;
        e.preventDefault();
        box.focus();
        box.select();
      }}
      onFocus={(e) => {
        store.setUi({ hotEl: el.id });
        if (example) (e.currentTarget as HTMLTextAreaElement).select();
      }}
      onBlur={() => {
        if (store.ui().hotEl === el.id) store.setUi({ hotEl: null });
      }}
      onInput={(e) => ops.setElementWords(slideId, el.id, (e.currentTarget as HTMLTextAreaElement).value)}
    />
  );
}

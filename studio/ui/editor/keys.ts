// The editor's keyboard. Undo and redo work anywhere but inside a field, which keeps them for its
// own text; every other key acts only when no field has the focus and no dialog is open.
import type { Operations } from '../../model/operations';
import type { Store } from '../../model/store';
import { openPreview, selectSlide } from './actions';
import { focusWordsBox } from './words_box';

const FIELD_ROLES = new Set(['textbox', 'listbox', 'option', 'combobox', 'radio', 'slider', 'spinbutton', 'menuitem']);

/** A text box, a list or an editable area: keys typed there belong to it. */
export function isField(el: Element | null): boolean {
  if (!el || !(el instanceof HTMLElement)) return false;
  if (el.isContentEditable) return true;
  const tag = el.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return !['button', 'checkbox', 'submit', 'reset', 'image', 'file', 'color'].includes((el as HTMLInputElement).type);
  return FIELD_ROLES.has(el.getAttribute('role') ?? '');
}

/** Buttons on which Space keeps its usual meaning (pressing them) rather than playing the show. */
function pressesOnSpace(el: Element | null): boolean {
  return !!el && el.tagName === 'BUTTON' && !el.closest('.strip-row, .canvas-overlay');
}

export function editorKeyHandler(store: Store, ops: Operations) {
  return (e: KeyboardEvent): void => {
    if (e.defaultPrevented) return;
    const focus = document.activeElement;
    const field = isField(focus);
    const mod = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (mod && !e.altKey && (key === 'z' || key === 'y')) {
      if (field || store.ui().modal) return;
      e.preventDefault();
      if (key === 'z' && !e.shiftKey) store.undo();
      else store.redo();
      return;
    }
    const ui = store.ui();
    if (field || ui.modal) return;
    const show = store.currentShow();
    if (!show) return;
    const slideIndex = show.slides.findIndex((s) => s.id === ui.slideId);
    const slide = slideIndex >= 0 ? show.slides[slideIndex] : undefined;
    const el = slide?.type === 'design' ? slide.doc.els.find((x) => x.id === ui.elId) : undefined;

    if (el?.type === 'text' && slide && e.key.length === 1 && !mod && !e.altKey) {
      // The character lands in the words box that now has the focus.
      if (focusWordsBox(el.id, !!el.ex)) return;
      e.preventDefault();
      ops.setElementWords(slide.id, el.id, el.ex ? e.key : (el.text ?? '') + e.key);
      return;
    }
    if ((e.key === 'Delete' || e.key === 'Backspace') && !mod) {
      e.preventDefault();
      if (el && slide) ops.removeElement(slide.id, el.id);
      else if (slide) ops.removeSlide(slide.id);
      return;
    }
    if (mod && key === 'd' && !e.altKey) {
      e.preventDefault();
      if (slide) ops.copySlide(slide.id);
      return;
    }
    if (e.key === 'Escape') {
      if (ui.elId !== null) {
        e.preventDefault();
        store.setUi({ elId: null });
      }
      return;
    }
    if (e.key.startsWith('Arrow') && !mod && !e.altKey) {
      if (el && slide) {
        e.preventDefault();
        const step = e.shiftKey ? 10 : 1;
        const dx = e.key === 'ArrowLeft' ? -step : e.key === 'ArrowRight' ? step : 0;
        const dy = e.key === 'ArrowUp' ? -step : e.key === 'ArrowDown' ? step : 0;
        ops.changeElement(slide.id, el.id, (x) => {
          x.x += dx;
          x.y += dy;
        }, `nudge-${el.id}`);
      } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
        e.preventDefault();
        const to = Math.min(show.slides.length - 1, Math.max(0, slideIndex + (e.key === 'ArrowLeft' ? -1 : 1)));
        const next = show.slides[to];
        if (next && next.id !== ui.slideId) {
          selectSlide(store, next.id);
          if (focus?.classList.contains('strip-tile')) document.querySelector<HTMLElement>(`.strip-tile[data-slide="${CSS.escape(next.id)}"]`)?.focus({ preventScroll: true });
        }
      }
      return;
    }
    if (e.key === ' ' && !mod && show.slides.length > 0 && !pressesOnSpace(focus)) {
      e.preventDefault();
      openPreview(store, ui.slideId);
    }
  };
}

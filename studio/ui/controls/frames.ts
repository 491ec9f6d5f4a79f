/** Resolves after the next frame is painted, or soon in a page that paints no frames. */
export function afterPaint(): Promise<void> {
  return new Promise((done) => {
    const fallback = setTimeout(done, 50);
    if (typeof requestAnimationFrame === 'function')
      requestAnimationFrame(() => {
        clearTimeout(fallback);
        setTimeout(done, 0);
      });
  });
}

/**
 * After an arrow key changes a group's choice, moves the focus to the option now checked once it is
 * drawn; but only while the focus is still in the group, so a key already pressed elsewhere keeps it.
 */
export function focusCheckedAfterDraw(group: HTMLElement | null, selector = '[aria-checked="true"]') {
  if (!group) return;
  requestAnimationFrame(() => {
    if (!group.contains(document.activeElement)) return;
    group.querySelector<HTMLElement>(selector)?.focus();
  });
}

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

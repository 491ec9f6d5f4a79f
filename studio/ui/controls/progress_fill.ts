/**
 * The inline style of a progress bar's fill at `percent`. The fill spans its whole track and is
 * moved, never resized: in a web view that draws without a graphics card, each new width lays out
 * and repaints the whole window (tens of milliseconds), while a move repaints only the bar.
 */
export function fillStyle(percent: number): { transform: string } {
  const p = Math.max(0, Math.min(100, percent));
  return { transform: `translateX(${p - 100}%)` };
}

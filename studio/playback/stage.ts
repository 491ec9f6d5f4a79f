// The thin page side of playback: a box in which each new slide fades in over the one before.
import { FADE_CLEANUP_MS } from './schedule';

export class FadeStage {
  private timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly box: HTMLElement) {}

  /**
   * Puts `layer` on top, fading it in linearly over `transitionMs` (0: at once); the layers under it
   * go FADE_CLEANUP_MS after the fade. The fade runs as an animation of its own, so it keeps its
   * timing when the system asks for reduced motion. With `ready`, the layer stays invisible until
   * it settles (a video's first frame on screen), so nothing empty ever fades in.
   */
  show(layer: HTMLElement, transitionMs: number, onRemoved?: (old: HTMLElement) => void, ready?: Promise<unknown>): void {
    const old = [...this.box.children] as HTMLElement[];
    layer.classList.add('stage-layer');
    this.box.appendChild(layer);
    if (!ready) {
      this.fadeIn(layer, old, transitionMs, onRemoved);
      return;
    }
    // Not quite 0: a layer at 0 may not be drawn at all, and its video would never show a frame.
    layer.style.opacity = '0.01';
    const start = () => {
      if (layer.parentNode !== this.box) return;
      layer.style.opacity = '';
      this.fadeIn(layer, old, transitionMs, onRemoved);
    };
    void ready.then(start, start);
  }

  private fadeIn(layer: HTMLElement, old: HTMLElement[], transitionMs: number, onRemoved?: (old: HTMLElement) => void): void {
    const removeOld = () => {
      for (const el of old) {
        if (el.parentNode === this.box) {
          el.remove();
          onRemoved?.(el);
        }
      }
    };
    if (transitionMs <= 0 || old.length === 0) {
      removeOld();
      return;
    }
    if (typeof layer.animate === 'function') {
      layer.animate([{ opacity: 0 }, { opacity: 1 }], { duration: transitionMs, easing: 'linear', fill: 'backwards' });
    }
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      removeOld();
    }, transitionMs + FADE_CLEANUP_MS);
    this.timers.add(timer);
  }

  /** Takes every layer down and cancels pending removals. */
  clear(onRemoved?: (old: HTMLElement) => void): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const el of [...this.box.children] as HTMLElement[]) {
      el.remove();
      onRemoved?.(el);
    }
  }
}

// The thin page side of playback: a box in which each new slide fades in over the one before.
import { FADE_CLEANUP_MS } from './schedule';

/**
 * A layer waiting for its turn: not 0, since the compositor neither draws nor rasterises a layer at
 * 0, but under half of one step of an 8-bit colour (1/255), so that not one pixel on screen changes.
 */
export const STANDING_OPACITY = 0.001;

export class FadeStage {
  private timers = new Set<ReturnType<typeof setTimeout>>();
  /** Layers put in ahead of their turn, not shown yet. */
  private waiting = new Set<HTMLElement>();

  /**
   * `fadeFirst`, asked when a layer comes onto an empty stage: whether it fades in too (over what
   * lies under the stage) rather than appearing at once.
   */
  constructor(
    private readonly box: HTMLElement,
    private readonly fadeFirst: () => boolean = () => false,
  ) {}

  /**
   * Puts `layer` on top, fading it in linearly over `transitionMs` (0: at once); the layers under it
   * go FADE_CLEANUP_MS after the fade. The fade runs as an animation of its own, so it keeps its
   * timing when the system asks for reduced motion. With `ready`, the layer stays invisible until
   * it settles (a video's first frame on screen), so nothing empty ever fades in.
   */
  show(layer: HTMLElement, transitionMs: number, onRemoved?: (old: HTMLElement) => void, ready?: Promise<unknown>): void {
    const waited = this.waiting.delete(layer);
    for (const other of this.waiting) this.withdraw(other);
    const old = ([...this.box.children] as HTMLElement[]).filter((el) => el !== layer);
    layer.classList.add('stage-layer');
    // A layer put in ahead stays where it is: moving it would have it drawn anew as its fade starts.
    if (!waited || layer !== this.box.lastElementChild) this.box.appendChild(layer);
    if (!ready) {
      this.fadeIn(layer, old, transitionMs, onRemoved);
      layer.style.opacity = '';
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

  /**
   * Puts `layer` on top ahead of its turn, invisible, so that by the time `show` fades it in the
   * compositor has already drawn its pixels (a full-screen picture drawn as its fade starts costs
   * that fade its first frames). It stays invisible until `show`, or leaves with `withdraw`.
   */
  standBy(layer: HTMLElement): void {
    layer.classList.add('stage-layer');
    layer.style.opacity = String(STANDING_OPACITY);
    this.waiting.add(layer);
    this.box.appendChild(layer);
  }

  /** Takes out a layer put in by `standBy` that is not to be shown after all. */
  withdraw(layer: HTMLElement): void {
    if (!this.waiting.delete(layer)) return;
    layer.remove();
    layer.style.opacity = '';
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
    if (transitionMs <= 0 || (old.length === 0 && !this.fadeFirst())) {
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
    for (const el of this.waiting) this.withdraw(el);
    for (const el of [...this.box.children] as HTMLElement[]) {
      el.remove();
      onRemoved?.(el);
    }
  }
}

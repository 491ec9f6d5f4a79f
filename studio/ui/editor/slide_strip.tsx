// The slide strip along the bottom of the editor: the slides in playing order, selected by a click,
// reordered by dragging a thumbnail (an orange bar shows where it lands) or with "Move earlier/later".
import { memo } from 'preact/compat';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { slideDisplayName, slideDuration } from '../../model/document';
import { describeRule, hasLimits } from '../../model/rules';
import type { LibraryEntry, Show, Slide } from '../../model/types';
import { shortDuration } from '../../model/wording';
import { Button } from '../controls/button';
import { Icon } from '../controls/icon';
import { Thumbnail } from '../controls/thumbnail';
import { useStudio } from '../shell/context';
import { chooseFiles, selectSlide } from './actions';
import { capture } from './canvas';
import { landingPlace } from './geometry';

export const THUMB_SIZE = 200;
/** Sideways travel after which pressing a thumbnail becomes dragging it. */
const DRAG_FROM_PX = 6;

interface StripDrag {
  id: string;
  pointerId: number;
  startX: number;
  dx: number;
  dragging: boolean;
  /** Middles of the thumbnails when the press began, in client pixels. */
  middles: number[];
}

const SlideTile = memo(function SlideTile({ show, slide, n, library, selected, dx, onPointerDown }: {
  show: Show;
  slide: Slide;
  n: number;
  library: Record<string, LibraryEntry>;
  selected: boolean;
  dx: number | null;
  onPointerDown: (e: PointerEvent, id: string) => void;
}) {
  const { store } = useStudio();
  const limited = hasLimits(slide.rule);
  const label = `Slide ${n}: ${slideDisplayName(slide, library)}`;
  return (
    <button
      type="button"
      class={['strip-tile', selected ? 'on' : '', dx !== null ? 'dragged' : ''].filter(Boolean).join(' ')}
      data-slide={slide.id}
      title={label}
      aria-current={selected ? 'true' : undefined}
      style={dx !== null ? { transform: `translateX(${dx}px) scale(1.04)` } : undefined}
      onPointerDown={(e) => onPointerDown(e, slide.id)}
      onClick={(e) => {
        if (e.detail === 0) selectSlide(store, slide.id);
      }}
    >
      <span class="sr-only">{label}, </span>
      <Thumbnail show={show} slide={slide} library={library} size={THUMB_SIZE} />
      <span class="tile-foot">
        <b>{n}</b>
        {slide.type === 'video' ? <Icon name="video" size={15} /> : null}
        <span class="tile-secs">{shortDuration(slideDuration(show, slide, library))}</span>
        {limited ? (
          <span class="tile-rule" title={`Shows only: ${describeRule(slide.rule)}`}>
            <Icon name="clock" size={15} />
          </span>
        ) : null}
      </span>
    </button>
  );
});

export function SlideStrip({ show, library }: { show: Show; library: Record<string, LibraryEntry> }) {
  const { store, ops } = useStudio();
  const ui = store.ui();
  const row = useRef<HTMLDivElement>(null);
  const drag = useRef<StripDrag | null>(null);
  const [dragView, setDragView] = useState<{ id: string; dx: number; place: number } | null>(null);
  // While an element is dragged on the canvas, the strip keeps the pictures from before the drag.
  const shown = useRef(show);
  if (!store.isDragging() || shown.current.id !== show.id) shown.current = show;
  const slides = shown.current.slides;
  // What a thumbnail reads of the show (its size, video fit and seconds): unchanged by other edits,
  // so a tile whose slide did not change is not drawn again.
  const frame = useMemo(() => shown.current, [show.id, show.w, show.h, show.videoFit, show.seconds]);
  const index = show.slides.findIndex((s) => s.id === ui.slideId);
  const selected = index >= 0 ? show.slides[index] : null;

  useEffect(() => {
    if (!ui.slideId) return;
    const tile = row.current?.querySelector<HTMLElement>(`[data-slide="${CSS.escape(ui.slideId)}"]`);
    tile?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest', inline: 'nearest' });
  }, [ui.slideId]);

  const onPointerDown = (e: PointerEvent, id: string) => {
    if (e.button !== 0 || !row.current) return;
    const tiles = [...row.current.querySelectorAll<HTMLElement>('.strip-tile')];
    drag.current = {
      id,
      pointerId: e.pointerId,
      startX: e.clientX,
      dx: 0,
      dragging: false,
      middles: tiles.map((t) => {
        const r = t.getBoundingClientRect();
        return r.left + r.width / 2;
      }),
    };
    capture(e.currentTarget as HTMLElement, e.pointerId);
  };

  // The dragged thumbnail counts at its own place in the row, so a slide dropped to the right of
  // it lands after the thumbnails it passed, and one dropped to the left before them.
  const down = useRef(onPointerDown);
  down.current = onPointerDown;
  const onTileDown = useCallback((e: PointerEvent, id: string) => down.current(e, id), []);

  const placeOf = (d: StripDrag, x: number) => landingPlace(d.middles, x);

  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    d.dx = e.clientX - d.startX;
    if (!d.dragging && Math.abs(d.dx) <= DRAG_FROM_PX) return;
    d.dragging = true;
    setDragView({ id: d.id, dx: d.dx, place: placeOf(d, e.clientX) });
  };

  const finish = (e: PointerEvent, cancelled: boolean) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    setDragView(null);
    if (cancelled) return;
    if (!d.dragging) {
      selectSlide(store, d.id);
      return;
    }
    ops.moveSlideTo(d.id, placeOf(d, e.clientX));
    selectSlide(store, d.id);
  };

  const bar = dragView ? barLeft(row.current, dragView.place) : null;

  return (
    <section class="strip" aria-labelledby="strip-title">
      <div class="strip-head">
        <h2 id="strip-title">{show.slides.length ? 'Your show, in the order it plays' : 'Your show is empty'}</h2>
        {selected ? (
          <div class="strip-actions">
            <span class="strip-pos">
              Slide {index + 1} of {show.slides.length}
            </span>
            <Button kind="quiet" size="small" icon="back" title="Play this slide earlier in the show" disabled={index === 0} onClick={() => ops.moveSlideBy(selected.id, -1)}>
              Move earlier
            </Button>
            <Button kind="quiet" size="small" icon="next" title="Play this slide later in the show" disabled={index === show.slides.length - 1} onClick={() => ops.moveSlideBy(selected.id, 1)}>
              Move later
            </Button>
            <Button kind="quiet" size="small" icon="copy" onClick={() => ops.copySlide(selected.id)}>
              Make a copy
            </Button>
            <Button kind="quiet-danger" size="small" icon="trash" onClick={() => ops.removeSlide(selected.id)}>
              Remove
            </Button>
          </div>
        ) : show.slides.length > 1 ? (
          <span class="strip-pos">Click a slide to change it</span>
        ) : null}
      </div>
      <div class="strip-row" ref={row} onPointerMove={onPointerMove} onPointerUp={(e) => finish(e, false)} onPointerCancel={(e) => finish(e, true)}>
        {slides.map((slide, i) => (
          <SlideTile
            key={slide.id}
            show={frame}
            slide={slide}
            n={i + 1}
            library={library}
            selected={slide.id === ui.slideId}
            dx={dragView?.id === slide.id ? dragView.dx : null}
            onPointerDown={onTileDown}
          />
        ))}
        <button
          type="button"
          class="strip-add"
          title="Add pictures or videos"
          style={{ aspectRatio: `${show.w} / ${show.h}` }}
          onClick={() => void chooseFiles(store)}
        >
          <Icon name="plus" size={26} />
          <span>Add a slide</span>
        </button>
        {bar !== null ? <div class="strip-bar" style={{ left: bar }} aria-hidden="true" /> : null}
      </div>
    </section>
  );
}

/** Left edge, inside the row, of the bar that stands before the tile at `place` (after the last one past the end). */
function barLeft(row: HTMLElement | null, place: number): number | null {
  if (!row) return null;
  const tiles = [...row.querySelectorAll<HTMLElement>('.strip-tile')];
  if (tiles.length === 0) return null;
  const rowLeft = row.getBoundingClientRect().left - row.scrollLeft;
  if (place < tiles.length) return tiles[place].getBoundingClientRect().left - rowLeft - 7;
  const last = tiles[tiles.length - 1].getBoundingClientRect();
  return last.right - rowLeft + 3;
}

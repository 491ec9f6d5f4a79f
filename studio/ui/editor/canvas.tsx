// The middle of the editor: the selected slide large in a screen bezel, with the overlay on which
// the elements of a designed slide are picked, moved and resized.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Library } from '../../design/draw';
import type { DesignElement, DesignSlide, Show, Slide } from '../../model/types';
import { Button } from '../controls/button';
import { EmptyState } from '../controls/empty_state';
import { Icon } from '../controls/icon';
import { useStudio } from '../shell/context';
import { DRAG_START_PX, fitCanvas, handlesFor, handleSpot, hitTest, moveBox, resizeBox, type Box, type Handle } from './geometry';
import { canvasDrawer, type CanvasDrawer } from './slide_canvas';
import { EL_KEY_ATTR, focusWordsBox, leaveTextField } from './words_box';
import { chooseFiles, openPreview } from './actions';

/** Room kept free around the canvas in the middle column. */
const MARGIN = 56;
const BEZEL = 10;

function useSize(ref: { current: HTMLElement | null }): { w: number; h: number } {
  const [size, setSize] = useState({ w: 0, h: 0 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const read = () => setSize((s) => (s.w === el.clientWidth && s.h === el.clientHeight ? s : { w: el.clientWidth, h: el.clientHeight }));
    read();
    const watch = new ResizeObserver(read);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return size;
}

export function elementLabel(el: DesignElement): string {
  if (el.type === 'text') {
    const line = (el.text ?? '').trim().split(/\r?\n/)[0].slice(0, 40);
    return line ? `Words: ${line}` : 'Words (empty)';
  }
  if (el.type === 'image') return el.media ? 'Picture' : 'Empty picture box';
  if (el.type === 'qr') return 'Square phone code';
  return 'Shape';
}

export function CanvasArea({ show, slide, library }: { show: Show; slide: Slide | null; library: Library }) {
  const { store } = useStudio();
  const column = useRef<HTMLDivElement>(null);
  const space = useSize(column);
  const ui = store.ui();
  const selected = slide?.type === 'design' ? slide.doc.els.find((e) => e.id === ui.elId) : undefined;
  const fit = fitCanvas(Math.max(0, space.w - MARGIN), Math.max(0, space.h - MARGIN), show.w, show.h);
  // The element being dragged, drawn on its own layer while the rest of the slide stays as drawn.
  const [moving, setMoving] = useState<string | null>(null);

  const clearOnStage = (e: PointerEvent) => {
    if (e.target === e.currentTarget && e.button === 0 && ui.elId !== null) store.setUi({ elId: null });
  };

  return (
    <section class="editor-middle" aria-label="The selected slide">
      <div class="canvas-stage" ref={column} onPointerDown={clearOnStage}>
        {!slide ? (
          <EmptyState icon="image" title="Your show is empty" text="Add your own pictures or videos. Or click one of the ready-made slides on the left and change its words.">
            <Button kind="primary" size="big" icon="plus" onClick={() => void chooseFiles(store)}>
              Add pictures or videos
            </Button>
          </EmptyState>
        ) : space.w > 0 ? (
          <div class="bezel" style={{ padding: BEZEL }}>
            <div class="canvas-box" style={{ width: fit.w, height: fit.h }}>
              <SlideCanvas show={show} slide={slide} library={library} w={fit.w} h={fit.h} moving={slide.type === 'design' ? moving : null} />
              {slide.type === 'design' ? <Overlay show={show} slide={slide} w={fit.w} h={fit.h} onMoving={setMoving} /> : null}
              {slide.type === 'video' ? (
                <button type="button" class="video-play" title="Play this video in the preview" aria-label="Play this video in the preview" onClick={() => openPreview(store, slide.id)}>
                  <Icon name="play" size={44} />
                </button>
              ) : null}
            </div>
          </div>
        ) : null}
      </div>
      <p class="canvas-hint" aria-live="polite">
        {selected ? (selected.type === 'text' ? 'Just type to change these words. Drag to move them.' : 'Drag to move it. Pull a round dot to make it bigger or smaller.') : ''}
      </p>
    </section>
  );
}

/** Keeps the pointer's moves coming here while it is held, wherever it goes. */
export function capture(el: Element | null, pointerId: number): void {
  try {
    el?.setPointerCapture(pointerId);
  } catch {
    // A pointer the system no longer knows (an event made by a script) is simply not captured.
  }
}

/** The last drawer made, so that timing code can read how often the canvas was drawn. */
export let activeDrawer: CanvasDrawer | null = null;

function SlideCanvas({ show, slide, library, w, h, moving }: { show: Show; slide: Slide; library: Library; w: number; h: number; moving: string | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const element = useRef<HTMLCanvasElement>(null);
  const above = useRef<HTMLCanvasElement>(null);
  const drawer = useRef<CanvasDrawer | null>(null);
  useLayoutEffect(() => {
    if (!canvas.current || !element.current || !above.current) return;
    drawer.current ??= activeDrawer = canvasDrawer(canvas.current, { element: element.current, above: above.current });
    drawer.current.draw(slide, show, library, w, h, moving);
  });
  return (
    <>
      <canvas ref={canvas} class="slide-canvas" style={{ width: w, height: h }} role="img" aria-label={`Slide ${show.slides.indexOf(slide) + 1}`} />
      <canvas ref={element} class="slide-layer" aria-hidden="true" />
      <canvas ref={above} class="slide-layer slide-layer-above" aria-hidden="true" />
    </>
  );
}

interface Drag {
  elId: string;
  handle: Handle | null;
  pointerId: number;
  startX: number;
  startY: number;
  start: Box;
  moved: boolean;
  square: boolean;
}

function Overlay({ show, slide, w, h, onMoving }: { show: Show; slide: DesignSlide; w: number; h: number; onMoving: (id: string | null) => void }) {
  const { store, ops } = useStudio();
  const ui = store.ui();
  const scale = w / show.w;
  const layer = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [hover, setHover] = useState<string | null>(null);
  const [guides, setGuides] = useState<{ x: number | null; y: number | null }>({ x: null, y: null });
  const els = slide.doc.els;
  const selected = els.find((e) => e.id === ui.elId);

  // A drag left open (the slide changed under it) never keeps undo switched off.
  useEffect(() => () => {
    if (drag.current?.moved) store.setDragging(false);
    onMoving(null);
  }, [slide.id]);

  const toSlide = (e: PointerEvent) => {
    const r = layer.current!.getBoundingClientRect();
    return { x: (e.clientX - r.left) / scale, y: (e.clientY - r.top) / scale };
  };

  const down = (e: PointerEvent) => {
    if (e.button !== 0) return;
    // A press on the slide leaves any text field, so the editor's keys (undo above all) act on the slide.
    leaveTextField();
    const handle = (e.target as HTMLElement).dataset?.handle as Handle | undefined;
    const p = toSlide(e);
    let target: DesignElement | undefined;
    if (handle && selected) target = selected;
    else {
      target = hitTest(els, p.x, p.y);
      store.setUi({ elId: target?.id ?? null });
    }
    if (!target) return;
    e.preventDefault();
    capture(layer.current, e.pointerId);
    drag.current = {
      elId: target.id,
      handle: handle && selected ? handle : null,
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      start: { x: target.x, y: target.y, w: target.w, h: target.h },
      moved: false,
      square: target.type === 'qr',
    };
  };

  const move = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) {
      const p = toSlide(e);
      const id = hitTest(els, p.x, p.y)?.id ?? null;
      if (id !== hover) setHover(id);
      return;
    }
    const sx = e.clientX - d.startX;
    const sy = e.clientY - d.startY;
    if (!d.moved) {
      if (Math.hypot(sx, sy) < DRAG_START_PX) return;
      d.moved = true;
      store.setDragging(true);
      onMoving(d.elId);
    }
    const dx = sx / scale;
    const dy = sy / scale;
    if (d.handle) {
      const box = resizeBox(d.start, d.handle, dx, dy, d.square);
      ops.changeElement(slide.id, d.elId, (el) => Object.assign(el, box), `size-${d.elId}`);
    } else {
      const at = moveBox(d.start, dx, dy, show.w, show.h, scale);
      if (at.guideX !== guides.x || at.guideY !== guides.y) setGuides({ x: at.guideX, y: at.guideY });
      ops.changeElement(slide.id, d.elId, (el) => {
        el.x = at.x;
        el.y = at.y;
      }, `drag-${d.elId}`);
    }
  };

  const up = (e: PointerEvent) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    if (d.moved) {
      store.setDragging(false);
      onMoving(null);
    }
    setGuides({ x: null, y: null });
  };

  const doubleClick = (e: MouseEvent) => {
    const r = layer.current!.getBoundingClientRect();
    const hit = hitTest(els, (e.clientX - r.left) / scale, (e.clientY - r.top) / scale);
    if (hit?.type !== 'text') return;
    store.setUi({ elId: hit.id });
    setTimeout(() => focusWordsBox(hit.id, true), 30);
  };

  const hovered = hover && hover !== ui.elId ? els.find((e) => e.id === hover) : undefined;
  const hot = !selected && ui.hotEl ? els.find((e) => e.id === ui.hotEl) : undefined;
  const place = (b: Box) => ({ left: b.x * scale, top: b.y * scale, width: b.w * scale, height: b.h * scale });

  return (
    <div
      ref={layer}
      class={hovered ? 'canvas-overlay over-el' : 'canvas-overlay'}
      style={{ width: w, height: h }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={up}
      onPointerLeave={() => !drag.current && setHover(null)}
      onDblClick={doubleClick}
    >
      <div class="el-keys" role="group" aria-label="Parts of this slide">
        {els.map((el) => (
          <button
            key={el.id}
            type="button"
            class="el-key"
            {...{ [EL_KEY_ATTR]: el.id }}
            style={place(el)}
            aria-label={elementLabel(el)}
            aria-pressed={el.id === ui.elId ? 'true' : 'false'}
            onClick={(e) => {
              if (e.detail === 0) store.setUi({ elId: el.id });
            }}
          />
        ))}
      </div>
      {hovered ? <div class="el-hover" style={place(hovered)} /> : null}
      {hot ? <div class="el-hot" style={place(hot)} /> : null}
      {selected ? (
        <div class="el-frame" style={place(selected)}>
          {handlesFor(selected.w * scale, selected.h * scale).map((hd) => {
            const [fx, fy] = handleSpot(hd);
            return <div key={hd} class={`handle handle-${hd}`} data-handle={hd} style={{ left: `${fx * 100}%`, top: `${fy * 100}%` }} aria-hidden="true" />;
          })}
        </div>
      ) : null}
      {guides.x !== null ? <div class="guide guide-v" style={{ left: guides.x * scale }} /> : null}
      {guides.y !== null ? <div class="guide guide-h" style={{ top: guides.y * scale }} /> : null}
    </div>
  );
}

// "Watch it": the show played full-window the way a screen plays it, with fades, the dots bar and
// "Pretend it is" to see which slides a day and time would show.
import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';
import { render } from '../../design/render';
import { isTall, showTransition, showVideoFit, slideDuration } from '../../model/document';
import { DAY_KEYS, DAY_NAMES, hasLimits } from '../../model/rules';
import type { DayKey, LibraryEntry, Show, Slide } from '../../model/types';
import { longDuration } from '../../model/wording';
import { Fragment } from 'preact';
import { dayKeyOf, Playback, playableAt, pretendMoment, totalMs, type PlayItem } from '../../playback/schedule';
import { FadeStage } from '../../playback/stage';
import { Button } from '../controls/button';
import { Switch } from '../controls/choices';
import type { DialogProps } from '../shell/registry';
import { useStudio } from '../shell/context';
import { isField } from './keys';

interface Item extends PlayItem {
  slide: Slide;
}

const clock = { now: () => performance.now() };

/** The slides as the engine plays them; a video whose file is missing stays as long as a picture would. */
export function playItems(show: Show, library: Record<string, LibraryEntry>): Item[] {
  return show.slides.map((slide) => ({
    id: slide.id,
    kind: slide.type === 'video' && !library[slide.media] ? 'image' : slide.type,
    durationMs: slideDuration(show, slide, library) * 1000,
    rule: slide.rule,
    slide,
  }));
}

interface Pretend {
  day: DayKey;
  time: string;
}

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled])';

export function PreviewDialog({ modal, close }: DialogProps) {
  const { store, bridge } = useStudio();
  const doc = store.getState();
  const show = doc.shows.find((s) => s.id === ((modal.showId as string | undefined) ?? store.ui().showId));
  const library = doc.library;
  const [pretend, setPretend] = useState<Pretend | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const layer = useRef<HTMLDivElement>(null);
  const stageBox = useRef<HTMLDivElement>(null);
  const fill = useRef<HTMLSpanElement>(null);
  const video = useRef<HTMLVideoElement | null>(null);

  const all = useMemo(() => (show ? playItems(show, library) : []), [show, library]);
  const moment = pretend ? pretendMoment(pretend.day, pretend.time, new Date()) : null;
  const momentKey = moment ? moment.getTime() : 0;
  const items = useMemo(() => playableAt(all, moment), [all, momentKey]);
  const previous = useRef<Playback<Item> | null>(null);
  // A new list (another pretended time) starts again at its first slide, paused when the show was;
  // the first list starts at the slide asked for.
  const engine = useMemo(() => {
    const before = previous.current;
    const next = new Playback(items, clock, before ? null : ((modal.from as string | null | undefined) ?? null));
    if (before && !before.playing) next.pause();
    previous.current = next;
    return next;
  }, [items.map((i) => i.id).join(','), momentKey]);
  const current = engine.current as Item | undefined;

  // Each slide shown fades in over the one before.
  const stageRef = useRef<FadeStage | null>(null);
  useEffect(() => {
    const box = stageBox.current;
    if (!box || !show) return;
    const stage = new FadeStage(box);
    stageRef.current = stage;
    return () => stage.clear(stopVideo);
  }, []);

  useEffect(() => {
    const stage = stageRef.current;
    if (!stage || !show) return;
    if (!current) {
      stage.clear(stopVideo);
      video.current = null;
      return;
    }
    let live = true;
    const transition = showTransition(show);
    const slide = current.slide;
    if (current.kind === 'video' && slide.type === 'video') {
      const el = document.createElement('video');
      el.className = 'preview-video';
      el.src = bridge.url(library[slide.media]?.file) ?? '';
      el.muted = !show.sound;
      el.playsInline = true;
      el.style.objectFit = showVideoFit(show);
      const ended = () => {
        if (live && engine.current === current) {
          engine.videoEnded();
        }
      };
      el.addEventListener('ended', ended);
      el.addEventListener('error', ended);
      video.current = el;
      const wrap = document.createElement('div');
      wrap.appendChild(el);
      stage.show(wrap, transition, stopVideo);
      engine.shown();
      if (engine.playing) void el.play().catch(() => {
        // Without sound allowed, play muted rather than not at all.
        el.muted = true;
        void el.play().catch(ended);
      });
    } else {
      video.current = null;
      const width = isTall(show) ? 720 : 1280;
      void render(slide, show, library, width).then((canvas) => {
        if (!live) return;
        canvas.className = 'preview-canvas';
        const wrap = document.createElement('div');
        wrap.appendChild(canvas);
        stage.show(wrap, transition, stopVideo);
        if (engine.current === current) engine.shown();
      });
    }
    return () => {
      live = false;
    };
  }, [engine, engine.index, current?.id]);

  // The clock: the current dot fills, and a slide whose time is over gives way to the next.
  useEffect(() => {
    let frame = 0;
    const step = () => {
      if (engine.tick()) redraw(1);
      if (fill.current) fill.current.style.width = `${engine.progress() * 100}%`;
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [engine]);

  const go = (run: () => void) => {
    run();
    redraw(1);
  };
  const togglePlay = () =>
    go(() => {
      if (engine.playing) {
        engine.pause();
        video.current?.pause();
      } else {
        engine.play();
        void video.current?.play().catch(() => undefined);
      }
    });

  const keys = useRef<(e: KeyboardEvent) => void>(() => undefined);
  keys.current = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
      return;
    }
    if (e.key === 'Tab' && layer.current) {
      const list = [...layer.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
      const at = list.indexOf(document.activeElement as HTMLElement);
      if (e.shiftKey && at <= 0) {
        e.preventDefault();
        list[list.length - 1]?.focus();
      } else if (!e.shiftKey && at === list.length - 1) {
        e.preventDefault();
        list[0]?.focus();
      }
      return;
    }
    if (isField(document.activeElement) || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'ArrowRight') go(() => engine.next());
    else if (e.key === 'ArrowLeft') go(() => engine.previous());
    else if (e.key === ' ') {
      if (document.activeElement?.tagName === 'BUTTON' && document.activeElement !== layer.current?.querySelector('.preview-toggle')) return;
      togglePlay();
    } else return;
    e.preventDefault();
  };
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    layer.current?.querySelector<HTMLElement>('.preview-toggle, .preview-close')?.focus();
    const onKey = (e: KeyboardEvent) => keys.current(e);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      if (before && document.contains(before)) before.focus();
    };
  }, []);

  if (!show) return null;
  const offersPretend = show.slides.some((s) => hasLimits(s.rule));
  const total = totalMs(items) / 1000;

  return (
    <div
      class="preview-layer"
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-labelledby="preview-title"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <header class="preview-head">
        <div>
          <h2 id="preview-title">This is how {'\u201C'}{show.name || 'My show'}{'\u201D'} plays on your screen</h2>
          <p class="preview-pos" aria-live="polite">
            {current ? `Slide ${show.slides.indexOf(current.slide) + 1} of ${show.slides.length}` : 'Nothing shows at this time'}
          </p>
        </div>
        {offersPretend ? (
          <div class="pretend">
            <Switch label="Pretend it is" on={!!pretend} onChange={(on) => setPretend(on ? { day: dayKeyOf(new Date()), time: '12:00' } : null)} />
            {pretend ? (
              <Fragment>
                <select class="text-input pretend-day" aria-label="Day of the week" value={pretend.day} onChange={(e) => setPretend({ ...pretend, day: (e.currentTarget as HTMLSelectElement).value as DayKey })}>
                  {DAY_KEYS.map((d) => (
                    <option key={d} value={d}>
                      {DAY_NAMES[d]}
                    </option>
                  ))}
                </select>
                <input class="text-input pretend-time" type="time" aria-label="Time of day" value={pretend.time} onChange={(e) => setPretend({ ...pretend, time: (e.currentTarget as HTMLInputElement).value })} />
                <span class="chip">{`${items.length} of ${show.slides.length} slides show then`}</span>
              </Fragment>
            ) : null}
          </div>
        ) : null}
        <Button kind="quiet" icon="x" class="preview-close" onClick={close}>
          Close
        </Button>
      </header>
      <div class={isTall(show) ? 'preview-screen tall' : 'preview-screen wide'} style={{ aspectRatio: `${show.w} / ${show.h}` }}>
        <div class="preview-stage" ref={stageBox} />
        {!current ? <p class="preview-empty">No slide is set to show at this time. The screen stays dark.</p> : null}
      </div>
      <footer class="preview-bar">
        <Button kind="quiet" icon="back" title="Go back one slide" disabled={!current} onClick={() => go(() => engine.previous())}>
          Slide before
        </Button>
        <Button class="preview-toggle" icon={engine.playing ? 'pause' : 'play'} disabled={!current} onClick={togglePlay}>
          {engine.playing ? 'Pause' : 'Play'}
        </Button>
        <Button kind="quiet" icon="next" title="Go on to the next slide" disabled={!current} onClick={() => go(() => engine.next())}>
          Next slide
        </Button>
        <div class="dots">
          {items.map((item, i) => (
            <button
              key={item.id}
              type="button"
              class={['dot', i < engine.index ? 'played' : '', i === engine.index ? 'current' : ''].filter(Boolean).join(' ')}
              style={{ flexGrow: Math.max(1, Math.round(item.durationMs / 1000)) }}
              aria-label={`Go to slide ${show.slides.indexOf(item.slide) + 1}`}
              aria-current={i === engine.index ? 'true' : undefined}
              onClick={() => go(() => engine.goTo(i))}
            >
              {i === engine.index ? <span class="dot-fill" ref={fill} /> : null}
            </button>
          ))}
        </div>
        <span class="preview-total">The whole show takes {longDuration(total)}</span>
      </footer>
    </div>
  );
}

function stopVideo(layer: HTMLElement): void {
  const v = layer.querySelector('video');
  if (v) {
    v.pause();
    v.removeAttribute('src');
    v.load();
  }
}

// The inspector beside the editor's canvas. It reads what it shows from the store's view state
// (showId, slideId, elId) and changes the document only through the named operations.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { focusCheckedAfterDraw } from '../controls/frames';
import { useStudio } from '../shell/context';
import { ElementPanel } from './element_panel';
import { ShowPanel } from './show_panel';
import { SlidePanel } from './slide_panel';
import './inspector.css';

type Tab = 'slide' | 'show';

/** Whether the body can still scroll down by more than 4 px. */
const moreBelow = (el: HTMLElement): boolean => el.scrollHeight - el.scrollTop - el.clientHeight > 4;

export function Inspector() {
  const { store } = useStudio();
  const [chosen, setChosen] = useState<Tab>('slide');
  const body = useRef<HTMLDivElement>(null);
  const [fade, setFade] = useState(false);

  const ui = store.ui();
  const doc = store.getState();
  const show = doc.shows.find((s) => s.id === ui.showId);
  const slide = show?.slides.find((s) => s.id === ui.slideId);
  const el = slide?.type === 'design' && ui.elId ? slide.doc.els.find((e) => e.id === ui.elId) : undefined;
  const tab: Tab = el ? 'slide' : chosen;

  // Another panel starts at its top, not where the last one was scrolled to.
  const panelKey = `${tab}:${slide?.id ?? ''}:${el?.id ?? ''}`;
  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [panelKey]);

  const measure = () => {
    if (body.current) setFade(moreBelow(body.current));
  };
  useLayoutEffect(measure);
  useEffect(() => {
    const target = body.current;
    if (!target || typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(measure);
    watch.observe(target);
    return () => watch.disconnect();
  }, []);

  const choose = (next: Tab) => {
    setChosen(next);
    if (next === 'show' && ui.elId) store.setUi({ elId: null });
  };
  const onTabKey = (e: KeyboardEvent) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    const next: Tab = tab === 'slide' ? 'show' : 'slide';
    choose(next);
    focusCheckedAfterDraw((e.currentTarget as HTMLElement).parentElement, `#insp-tab-${next}`);
  };

  if (!show) return null;
  let panel;
  if (tab === 'show') panel = <ShowPanel show={show} />;
  else if (slide && el && slide.type === 'design') panel = <ElementPanel key={el.id} show={show} slide={slide} el={el} />;
  else if (slide) panel = <SlidePanel key={slide.id} show={show} slide={slide} />;
  else panel = <p class="insp-empty">Click a slide at the bottom to change it. No slides yet? Add one on the left.</p>;

  return (
    <div class="inspector">
      <div class="insp-tabs" role="tablist" aria-label="What to change">
        {(['slide', 'show'] as const).map((t) => (
          <button
            key={t}
            id={`insp-tab-${t}`}
            type="button"
            role="tab"
            aria-selected={tab === t ? 'true' : 'false'}
            aria-controls="insp-body"
            tabIndex={tab === t ? 0 : -1}
            class={tab === t ? 'insp-tab on' : 'insp-tab'}
            onClick={() => choose(t)}
            onKeyDown={(e) => onTabKey(e as unknown as KeyboardEvent)}
          >
            {t === 'slide' ? 'This slide' : 'Whole show'}
          </button>
        ))}
      </div>
      <div class="insp-body-wrap">
        <div class="insp-body" id="insp-body" role="tabpanel" aria-labelledby={`insp-tab-${tab}`} ref={body} onScroll={measure}>
          {panel}
        </div>
        {fade ? <div class="insp-fade" aria-hidden="true" /> : null}
      </div>
    </div>
  );
}

import { useEffect, useRef, useState } from 'preact/hooks';
import { ThemeSwatches } from '../controls/theme_swatches';
import { TRADES, trade as tradeOf } from '../../design/trades';
import { designedSlide, newShow, SHOW_NAME_MAX } from '../../model/document';
import type { DesignKit } from '../../model/design-kit';
import type { Show, Slide } from '../../model/types';
import { Icon } from '../controls/icon';
import { Thumbnail } from '../controls/thumbnail';
import { useStudio } from '../shell/context';
import { service } from '../shell/registry';
import { previewCaption, startWizard, tooSoon, wizardSize, type WizardState } from './wizard_state';

const STEPS = ['Your screen', 'Your place', 'Start'] as const;

function StepRow({ step, goBack }: { step: number; goBack: (to: 1 | 2) => void }) {
  return (
    <ol class="wiz-steps" aria-label="Steps">
      {STEPS.map((label, i) => {
        const n = (i + 1) as 1 | 2 | 3;
        const done = n < step;
        const current = n === step;
        const inner = (
          <>
            <span class="wiz-step-num" aria-hidden="true">{done ? <Icon name="check" size={15} strokeWidth={3} /> : n}</span>
            <span>{label}</span>
          </>
        );
        return (
          <li key={label} class={['wiz-step', done ? 'done' : '', current ? 'current' : ''].join(' ')} aria-current={current ? 'step' : undefined}>
            {done ? (
              <button type="button" onClick={() => goBack(n as 1 | 2)} title={`Back to: ${label}`}>{inner}</button>
            ) : (
              <span class="wiz-step-static">{inner}</span>
            )}
          </li>
        );
      })}
    </ol>
  );
}

function ShapeDrawing({ tall }: { tall: boolean }) {
  return (
    <span class={tall ? 'shape-drawing tall' : 'shape-drawing wide'} aria-hidden="true">
      <span class="shape-screen" />
      <span class="shape-stand" />
    </span>
  );
}

/** The longer side, in pixels, of the example picture. */
export const PREVIEW_SIZE = 520;

type PreviewPicture = { show: Show; slide: Slide };
// One example per design, size and colours: the start-up draws the first one before the page does,
// and the page then finds it already drawn.
const previews = new Map<string, PreviewPicture>();

/** The trade's first starter design, made in the chosen size and colours. */
export function previewPicture(kit: DesignKit, state: Pick<WizardState, 'trade' | 'theme' | 'tall' | 'small'>): PreviewPicture {
  const size = wizardSize(state);
  const designId = tradeOf(state.trade).starters[0];
  const key = `${designId}-${size.id}-${state.theme}`;
  let made = previews.get(key);
  if (!made) {
    const show = newShow('', size.w, size.h, 0);
    show.theme = state.theme;
    const doc = kit.buildDesign(designId, size.w, size.h, state.theme);
    // Shown, never stored: fixed names make the same example the same picture in every run, so
    // its drawing can be kept between runs.
    doc.els = doc.els.map((el, i) => ({ ...el, id: `preview-el${i}` }));
    const slide = designedSlide(doc, '');
    slide.id = `preview-${key}`;
    made = { show, slide };
    previews.set(key, made);
  }
  return made;
}

function Preview({ state, hoverTall }: { state: WizardState; hoverTall: boolean | null }) {
  const { kit } = useStudio();
  const tall = !state.shapeChosen && hoverTall !== null ? hoverTall : state.tall;
  const made = previewPicture(kit, { ...state, tall });
  return (
    <figure class="wiz-preview">
      <div class={tall ? 'wiz-preview-frame tall' : 'wiz-preview-frame wide'}>
        <Thumbnail show={made.show} slide={made.slide} library={{}} size={PREVIEW_SIZE} alt="" keep />
      </div>
      <figcaption>{previewCaption({ ...state, tall })}</figcaption>
    </figure>
  );
}

function ThemeRow({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  return (
    <div class="theme-row">
      <div class="theme-row-title" id="theme-row-title">Colors. You can change them later.</div>
      <ThemeSwatches labelId="theme-row-title" value={value} onChange={onChange} />
    </div>
  );
}

/** The three questions that make a new show. `inDialog` adds the name box. */
export function Wizard({ inDialog, onStep }: { inDialog: boolean; onStep?: (step: number) => void }) {
  const { store, ops, bridge } = useStudio();
  const [state, setState] = useState<WizardState>(() => startWizard(store.getState().prefs, store.now()));
  const [hoverTall, setHoverTall] = useState<boolean | null>(null);
  const [hoverOff, setHoverOff] = useState(false);

  const question = useRef<HTMLElement>(null);
  const firstStep = useRef(true);
  useEffect(() => {
    onStep?.(state.step);
    // The pressed choice is gone with its step: the keyboard goes on from the new question.
    if (firstStep.current) firstStep.current = false;
    else question.current?.querySelector<HTMLElement>('h2')?.focus();
  }, [state.step]);

  const go = (patch: Partial<WizardState>) => {
    setHoverOff(true); // no highlight under a still mouse on the new step
    setState((s) => ({ ...s, ...patch, stepAt: store.now() }));
  };

  const chooseShape = (tall: boolean) => go({ tall, shapeChosen: true, step: 2 });
  const chooseTrade = (id: string) => {
    if (tooSoon(state, store.now())) return;
    go({ trade: id, tradeChosen: true, step: 3 });
  };
  const make = async (starter: boolean) => {
    if (tooSoon(state, store.now())) return;
    const size = wizardSize(state);
    ops.newShow({ name: inDialog ? state.name.trim() : '', w: size.w, h: size.h, starter, theme: state.theme, trade: state.trade });
    if (!starter) {
      const picked = await bridge.pickMedia(false);
      const addFiles = service('addFiles');
      if (picked.length && addFiles) await addFiles(picked);
    }
  };

  return (
    <div class={hoverOff ? 'wizard no-hover' : 'wizard'} onMouseMove={() => hoverOff && setHoverOff(false)}>
      <StepRow step={state.step} goBack={(to) => go({ step: to })} />
      <div class="wiz-body">
        <section class="wiz-question" ref={question}>
          {state.step === 1 ? (
            <>
              <h2 tabIndex={-1}>Is your screen tall or wide?</h2>
              <p class="wiz-lead">Look at the screen on the wall or the counter. Then click the picture that matches it.</p>
              <div class="shape-choices">
                {[true, false].map((tall) => (
                  <button
                    key={String(tall)}
                    type="button"
                    class={['big-choice', 'shape-choice', state.shapeChosen && state.tall === tall ? 'chosen' : ''].join(' ')}
                    onMouseEnter={() => setHoverTall(tall)}
                    onMouseLeave={() => setHoverTall(null)}
                    onClick={() => chooseShape(tall)}
                  >
                    <ShapeDrawing tall={tall} />
                    <span class="big-choice-title">{tall ? 'Tall' : 'Wide'}</span>
                    <span class="big-choice-sub">{tall ? 'Like a poster' : 'Like a TV'}</span>
                  </button>
                ))}
              </div>
              <label class="tick">
                <input type="checkbox" checked={state.small} onChange={(e) => setState((s) => ({ ...s, small: (e.currentTarget as HTMLInputElement).checked }))} />
                <span>My screen is a small one that stands on a table or counter (about the size of a tablet)</span>
              </label>
            </>
          ) : state.step === 2 ? (
            <>
              <h2 tabIndex={-1}>What kind of place is it?</h2>
              <p class="wiz-lead">Click the one that fits best. We use it to pick ready-made slides for you.</p>
              <div class="trade-choices">
                {TRADES.map((t) => (
                  <button key={t.id} type="button" class={['big-choice', 'trade-choice', state.tradeChosen && state.trade === t.id ? 'chosen' : ''].join(' ')} onClick={() => chooseTrade(t.id)}>
                    <span class="big-choice-title">{t.name}</span>
                    <Icon name="next" size={20} />
                  </button>
                ))}
              </div>
              <button type="button" class="btn btn-quiet btn-normal wiz-back" onClick={() => go({ step: 1 })}>
                <Icon name="back" size={18} />
                <span class="btn-label">Back</span>
              </button>
            </>
          ) : (
            <>
              <h2 tabIndex={-1}>How do you want to start?</h2>
              {inDialog ? (
                <div class="field">
                  <label class="control-label" for="wiz-name">A name for this show (you can leave it empty)</label>
                  <input
                    id="wiz-name"
                    class="text-input"
                    type="text"
                    maxLength={SHOW_NAME_MAX}
                    placeholder="For example: Lunch menu, Window, December"
                    value={state.name}
                    onInput={(e) => setState((s) => ({ ...s, name: (e.currentTarget as HTMLInputElement).value }))}
                  />
                </div>
              ) : null}
              <div class="start-choices">
                <button type="button" class="big-choice start-choice" onClick={() => void make(true)}>
                  <span class="big-choice-title">
                    With ready-made slides <span class="tag">Easiest</span>
                  </span>
                  <span class="big-choice-sub">You get a few finished slides. Just change the words to your own.</span>
                </button>
                <button type="button" class="big-choice start-choice" onClick={() => void make(false)}>
                  <span class="big-choice-title">With my own pictures or videos</span>
                  <span class="big-choice-sub">Choose them from this computer. Each one becomes a slide.</span>
                </button>
              </div>
              <button type="button" class="btn btn-quiet btn-normal wiz-back" onClick={() => go({ step: 2 })}>
                <Icon name="back" size={18} />
                <span class="btn-label">Back</span>
              </button>
            </>
          )}
        </section>
        <aside class="wiz-side">
          <Preview state={state} hoverTall={hoverTall} />
          {state.step === 3 ? <ThemeRow value={state.theme} onChange={(theme) => setState((s) => ({ ...s, theme }))} /> : null}
        </aside>
      </div>
    </div>
  );
}

import { useId } from 'preact/hooks';
import { Button } from '../controls/button';
import { Segmented, Switch } from '../controls/choices';
import { Disclosure } from '../controls/disclosure';
import { useStudio } from '../shell/context';
import { FONTS } from '../../design/fonts';
import type { DesignElement, DesignSlide, ImageElement, RectElement, Show, TextElement } from '../../model/types';
import { ColourChoice } from './colour_choice';
import { Group } from './group';
import { PhoneCodeGroup } from './phone_code';
import { choosePictureFor } from './pictures';
import { percent, Slider } from './slider';
import { elementSwatches, slideTheme } from './theme_of';
import { centred, cornerMax } from './words';
import { WordsBox } from './words_box';

const HEADINGS: Record<DesignElement['type'], string> = {
  text: 'These words',
  image: 'This picture',
  rect: 'This colored box',
  qr: 'This phone code',
};

const WEIGHTS = [
  { value: 400, label: 'Thin' },
  { value: 500, label: 'Normal' },
  { value: 600, label: 'A little thick' },
  { value: 700, label: 'Thick' },
  { value: 800, label: 'Very thick' },
];

type Edit = <E extends DesignElement>(change: (el: E) => void) => void;

function TextControls({ slide, el, edit, swatches }: { slide: DesignSlide; el: TextElement; edit: Edit; swatches: string[] }) {
  const { ops } = useStudio();
  const ids = { words: useId(), font: useId(), weight: useId() };
  return (
    <>
      <div class="field">
        <label class="control-label" for={ids.words}>The words</label>
        <WordsBox slideId={slide.id} el={el} rows={4} id={ids.words} />
      </div>
      <div class="field">
        <span class="control-label">Size</span>
        <div class="insp-row">
          <Button size="small" icon="smaller" onClick={() => ops.resizeWords(slide.id, el.id, 1 / 1.15)}>Smaller</Button>
          <Button size="small" icon="bigger" onClick={() => ops.resizeWords(slide.id, el.id, 1.15)}>Bigger</Button>
        </div>
      </div>
      <div class="field">
        <span class="control-label">Color</span>
        <ColourChoice label="Color of the words" value={el.color} extras={swatches} onChange={(c) => edit<TextElement>((e) => (e.color = c))} />
      </div>
      <Segmented
        label="Lined up"
        options={[
          { value: 'left', label: 'Left', icon: 'alignL' },
          { value: 'center', label: 'Middle', icon: 'alignC' },
          { value: 'right', label: 'Right', icon: 'alignR' },
        ]}
        value={el.align ?? 'left'}
        onChange={(v) => edit<TextElement>((e) => (e.align = v))}
      />
      <Disclosure label="More: letters, capitals, shadow">
        <div class="field">
          <label class="control-label" for={ids.font}>Kind of letters</label>
          <select id={ids.font} class="text-input" value={el.font ?? 'body'} onChange={(e) => edit<TextElement>((x) => (x.font = (e.currentTarget as HTMLSelectElement).value as TextElement['font']))}>
            {FONTS.map((f) => <option key={f.key} value={f.key}>{f.label}</option>)}
          </select>
        </div>
        <div class="field">
          <label class="control-label" for={ids.weight}>How thick</label>
          <select id={ids.weight} class="text-input" value={String(el.weight ?? 700)} onChange={(e) => edit<TextElement>((x) => (x.weight = Number((e.currentTarget as HTMLSelectElement).value)))}>
            {WEIGHTS.map((w) => <option key={w.value} value={String(w.value)}>{w.label}</option>)}
          </select>
        </div>
        <Segmented
          label="Up or down inside its box"
          options={[
            { value: 'top', label: 'Top' },
            { value: 'middle', label: 'Middle' },
            { value: 'bottom', label: 'Bottom' },
          ]}
          value={el.valign ?? 'middle'}
          onChange={(v) => edit<TextElement>((e) => (e.valign = v))}
        />
        <div class="insp-switches">
          <Switch label="ALL IN CAPITALS" on={!!el.upper} onChange={(on) => edit<TextElement>((e) => (e.upper = on))} />
          <Switch label="A shadow behind the letters" on={!!el.shadow} onChange={(on) => edit<TextElement>((e) => (e.shadow = on))} />
        </div>
      </Disclosure>
    </>
  );
}

function Corners({ el, edit }: { el: ImageElement | RectElement; edit: Edit }) {
  const max = cornerMax(el);
  return <Slider label="Round corners" value={Math.min(el.radius ?? 0, max)} min={0} max={max} step={2} onChange={(v) => edit<typeof el>((e) => (e.radius = v))} />;
}

function PictureControls({ slide, el, edit }: { slide: DesignSlide; el: ImageElement; edit: Edit }) {
  const { ops } = useStudio();
  return (
    <Group title="The picture">
      <Button wide kind={el.media ? 'plain' : 'soft'} icon="image" onClick={() => choosePictureFor(ops, slide.id, el.id)}>
        {el.media ? 'Change the picture' : 'Choose your picture'}
      </Button>
      <Segmented
        label="How it fits its box"
        options={[
          { value: 'cover', label: 'Fill the box' },
          { value: 'contain', label: 'Show all of it' },
        ]}
        value={el.fit === 'contain' ? 'contain' : 'cover'}
        onChange={(v) => edit<ImageElement>((e) => (e.fit = v))}
      />
      <Corners el={el} edit={edit} />
    </Group>
  );
}

function BoxControls({ el, edit, swatches }: { el: RectElement; edit: Edit; swatches: string[] }) {
  return (
    <Group title="The box">
      <div class="field">
        <span class="control-label">Color</span>
        <ColourChoice label="Color of the box" value={el.fill} extras={swatches} onChange={(c) => edit<RectElement>((e) => (e.fill = c))} />
      </div>
      <Corners el={el} edit={edit} />
      <Slider label="See-through" value={el.opacity ?? 1} min={0.1} max={1} step={0.05} shown={percent} onChange={(v) => edit<RectElement>((e) => (e.opacity = v))} />
    </Group>
  );
}

/** Everything about one element of a designed slide. */
export function ElementPanel({ show, slide, el }: { show: Show; slide: DesignSlide; el: DesignElement }) {
  const { store, ops, kit } = useStudio();
  const heading = HEADINGS[el.type];
  const edit: Edit = (change) => ops.changeElement(slide.id, el.id, (e) => change(e as never), `el-${el.id}`);
  const swatches = elementSwatches(slideTheme(kit, show, slide));
  return (
    <div class="insp-element">
      <Button kind="quiet" size="small" icon="back" onClick={() => store.setUi({ elId: null })}>Back to the whole slide</Button>
      <div class="insp-heading">
        <h2>{heading}</h2>
        <p>Drag it on the slide to move it</p>
      </div>
      {el.type === 'text' ? <TextControls slide={slide} el={el} edit={edit} swatches={swatches} /> : null}
      {el.type === 'image' ? <PictureControls slide={slide} el={el} edit={edit} /> : null}
      {el.type === 'rect' ? <BoxControls el={el} edit={edit} swatches={swatches} /> : null}
      {el.type === 'qr' ? <PhoneCodeGroup slideId={slide.id} el={el} /> : null}
      <Disclosure label="More: in front, behind, center">
        <div class="insp-grid2">
          <Button size="small" icon="up" onClick={() => ops.elementToEdge(slide.id, el.id, 'front')}>Bring to the front</Button>
          <Button size="small" icon="down" onClick={() => ops.elementToEdge(slide.id, el.id, 'back')}>Send behind</Button>
          <Button size="small" icon="alignC" onClick={() => edit((e) => (e.x = centred(show.w, e.w)))}>Center left to right</Button>
          <Button size="small" icon="alignC" onClick={() => edit((e) => (e.y = centred(show.h, e.h)))}>Center top to bottom</Button>
        </div>
      </Disclosure>
      <Button kind="quiet-danger" icon="trash" onClick={() => ops.removeElement(slide.id, el.id)}>{`Remove ${heading.toLowerCase()}`}</Button>
    </div>
  );
}

import { useId, useState } from 'preact/hooks';
import { Button } from '../controls/button';
import { useStudio } from '../shell/context';
import type { DesignSlide, ImageElement, QrElement, TextElement } from '../../model/types';
import { Group } from './group';
import { PhoneCodeGroup } from './phone_code';
import { choosePictureFor, chooseSlideBackground } from './pictures';
import { readingOrder, roleLabel, rowsFor, wordsHint } from './words';
import { WordsBox } from './words_box';

const BIGGER = 1.15;

/** One words box with its label; under the box that has the focus, Smaller, Bigger and the letters. */
function WordsRow({ slide, el }: { slide: DesignSlide; el: TextElement }) {
  const { store, ops } = useStudio();
  const id = useId();
  const [active, setActive] = useState(false);
  // Pressing these keeps the focus in the box; by keyboard they are reached with Tab and stay shown.
  const keep = (e: MouseEvent) => e.preventDefault();
  return (
    <div
      class={active ? 'insp-words-row active' : 'insp-words-row'}
      onFocusIn={() => setActive(true)}
      onFocusOut={(e) => {
        const next = (e as FocusEvent).relatedTarget as Node | null;
        if (!next || !(e.currentTarget as HTMLElement).contains(next)) setActive(false);
      }}
    >
      <label class="insp-words-label" for={id}>
        <span>{roleLabel(el.role)}</span>
        {el.ex ? <span class="insp-example">our example</span> : null}
      </label>
      <WordsBox slideId={slide.id} el={el} rows={rowsFor(el.text)} id={id} />
      {active ? (
        <div class="insp-words-tools">
          <Button size="small" kind="quiet" icon="smaller" onMouseDown={keep} onClick={() => ops.resizeWords(slide.id, el.id, 1 / BIGGER)}>Smaller</Button>
          <Button size="small" kind="quiet" icon="bigger" onMouseDown={keep} onClick={() => ops.resizeWords(slide.id, el.id, BIGGER)}>Bigger</Button>
          <Button size="small" kind="quiet" icon="text" onMouseDown={keep} onClick={() => store.setUi({ elId: el.id, hotEl: null })}>Color and kind of letters</Button>
        </div>
      ) : null}
    </div>
  );
}

export function WordsPanel({ slide }: { slide: DesignSlide }) {
  const { ops } = useStudio();
  const els = slide.doc.els ?? [];
  const texts = readingOrder(els.filter((e): e is TextElement => e.type === 'text'));
  const images = els.filter((e): e is ImageElement => e.type === 'image');
  const codes = els.filter((e): e is QrElement => e.type === 'qr');
  const pictureBg = slide.doc.bg?.type === 'image';
  return (
    <>
      <Group title="Change the words" hint={wordsHint(texts)}>
        {texts.map((el) => <WordsRow key={el.id} slide={slide} el={el} />)}
        <button type="button" class="insp-link" onClick={() => ops.addElement(slide.id, 'text')}>Add more words</button>
      </Group>
      {images.length > 0 || pictureBg ? (
        <Group title={images.length > 1 ? 'Pictures on this slide' : 'Picture on this slide'}>
          <div class="insp-stack">
            {images.map((el, i) => (
              <Button key={el.id} wide kind={el.media ? 'plain' : 'soft'} icon="image" onClick={() => choosePictureFor(ops, slide.id, el.id)}>
                {(el.media ? 'Change the picture' : 'Choose your picture') + (images.length > 1 ? ` ${i + 1}` : '')}
              </Button>
            ))}
            {pictureBg ? (
              <Button wide icon="image" onClick={() => chooseSlideBackground(ops, slide.id)}>Change the picture behind the words</Button>
            ) : null}
          </div>
        </Group>
      ) : null}
      {codes.map((el) => <PhoneCodeGroup key={el.id} slideId={slide.id} el={el} />)}
    </>
  );
}

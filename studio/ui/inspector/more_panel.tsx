import { useId } from 'preact/hooks';
import { Button } from '../controls/button';
import { Segmented } from '../controls/choices';
import { Disclosure } from '../controls/disclosure';
import { useStudio } from '../shell/context';
import { ThemeSwatches } from '../controls/theme_swatches';
import { docTheme } from '../../model/document';
import type { DesignSlide, Show } from '../../model/types';
import { ColourChoice } from './colour_choice';
import { Group } from './group';
import { choosePictureBackground } from './pictures';
import { percent, Slider } from './slider';
import { slideTheme } from './theme_of';

/** The slide's background colour as the colour choice shows it. */
function presentColour(slide: DesignSlide): string | undefined {
  const bg = slide.doc.bg;
  return bg?.type === 'color' || bg?.type === 'image' ? bg.color : undefined;
}

/** "More for this slide": its own colours, what lies behind the words, extra boxes and a name. */
export function MorePanel({ show, slide }: { show: Show; slide: DesignSlide }) {
  const { ops, kit } = useStudio();
  const theme = slideTheme(kit, show, slide);
  const bg = slide.doc.bg;
  const picture = bg?.type === 'image';
  const nameId = useId();
  const themesId = useId();
  const setBg = (change: (s: DesignSlide) => void, undo: true | string = true) =>
    ops.changeSlide(slide.id, (s) => {
      if (s.type === 'design') change(s);
    }, undo);
  const own = docTheme(slide.doc);
  return (
    <Disclosure label="More for this slide: colors, background, extra boxes">
      <Group title="Colors of this slide only" headingId={themesId}>
        <ThemeSwatches labelId={themesId} value={own} onChange={(id) => id !== own && ops.changeSlideTheme(slide.id, id)} />
      </Group>
      <Group title="Behind the words">
        <Segmented<'color' | 'image'>
          label="Behind the words"
          hideLabel
          options={[
            { value: 'color', label: 'One color' },
            { value: 'image', label: 'A picture', icon: 'image' },
          ]}
          value={picture ? 'image' : 'color'}
          onChange={(v) => {
            if (v === 'image') void choosePictureBackground(ops, slide.id, theme);
            else setBg((s) => {
              s.doc.bg = { type: 'color', color: presentColour(s) ?? theme.bg };
            });
          }}
        />
        {picture ? (
          <>
            <Slider label="Make the picture darker, so the words stand out" value={bg.dim ?? 0} min={0} max={0.85} step={0.05} shown={percent}
              onChange={(v) => setBg((s) => {
                if (s.doc.bg?.type === 'image') s.doc.bg.dim = v;
              }, 'dim')} />
            <Slider label="Make the picture blurry" value={bg.blur ?? 0} min={0} max={3} step={0.5}
              onChange={(v) => setBg((s) => {
                if (s.doc.bg?.type === 'image') s.doc.bg.blur = v;
              }, 'blur')} />
          </>
        ) : (
          <ColourChoice label="Background color" value={presentColour(slide) ?? (bg ? undefined : '#000000')} extras={[theme.bg, theme.panel, theme.accent]}
            onChange={(c) => setBg((s) => {
              s.doc.bg = { type: 'color', color: c };
            }, 'bgc')} />
        )}
      </Group>
      <Group title="Add to this slide" hint="Click anything on the slide to move it: drag it, or pull a corner to make it bigger or smaller.">
        <div class="insp-grid2">
          <Button icon="text" onClick={() => ops.addElement(slide.id, 'text')}>Words</Button>
          <Button icon="image" onClick={() => ops.addElement(slide.id, 'image')}>A picture</Button>
          <Button icon="shape" onClick={() => ops.addElement(slide.id, 'rect')}>A colored box</Button>
          <Button icon="qr" onClick={() => ops.addElement(slide.id, 'qr')}>A phone code</Button>
        </div>
      </Group>
      <div class="field">
        <label class="control-label" for={nameId}>A name for this slide (only you see it)</label>
        <input id={nameId} class="text-input" type="text" maxLength={40} value={slide.name ?? ''}
          onInput={(e) => {
            const name = (e.currentTarget as HTMLInputElement).value.slice(0, 40);
            ops.changeSlide(slide.id, (s) => {
              s.name = name;
            }, 'name');
          }} />
      </div>
    </Disclosure>
  );
}

import { Button } from '../controls/button';
import { Disclosure } from '../controls/disclosure';
import { Segmented } from '../controls/choices';
import { useStudio } from '../shell/context';
import { slideDuration, withoutExtension } from '../../model/document';
import { longDuration } from '../../model/wording';
import type { ImageSlide, LibraryEntry, Show, Slide, VideoSlide } from '../../model/types';
import { BigChoice } from './choice';
import { ColourChoice } from './colour_choice';
import { Group, Note } from './group';
import { MorePanel } from './more_panel';
import { RuleGroup } from './rule_group';
import { SecondsChooser } from './seconds_chooser';
import { ownSeconds, slideSecondsShown } from './seconds';
import { VideoChoices } from './video_choices';
import { WordsPanel } from './words_panel';
import { shapeDiffers } from './words';

const KIND: Record<Slide['type'], string> = { design: 'A ready-made slide', video: 'Your video', image: 'Your picture' };

function PictureGroup({ show, slide, entry }: { show: Show; slide: ImageSlide; entry: LibraryEntry | undefined }) {
  const { ops } = useStudio();
  const setFit = (fit: ImageSlide['fit']) => ops.changeSlide(slide.id, (s) => {
    if (s.type === 'image') s.fit = fit;
  });
  const whole = slide.fit !== 'cover';
  return (
    <Group title="How the picture fits the screen">
      {entry ? null : <Note tone="bad">This picture is missing. Remove the slide, or add the picture again.</Note>}
      <BigChoice<'cover' | 'whole'>
        label="How the picture fits the screen"
        options={[
          { value: 'cover', title: 'Fill the screen', sub: 'The edges may be cut off' },
          { value: 'whole', title: 'Show all of it', sub: 'Nothing is cut off' },
        ]}
        value={whole ? 'whole' : 'cover'}
        onChange={(v) => {
          if (v === 'cover') setFit('cover');
          else if (slide.fit === 'cover') setFit('blur');
        }}
      />
      {whole && entry && shapeDiffers(entry, show) ? (
        <Note>{slide.fit === 'contain' ? 'The empty space is filled with one color.' : 'The empty space is filled with a soft, darker blur of your picture.'}</Note>
      ) : null}
      {whole ? (
        <Disclosure label="Change the empty space around the picture">
          <Segmented<'blur' | 'contain'>
            label="The empty space around the picture"
            hideLabel
            options={[
              { value: 'blur', label: 'Soft blur' },
              { value: 'contain', label: 'One color' },
            ]}
            value={slide.fit === 'contain' ? 'contain' : 'blur'}
            onChange={setFit}
          />
          {slide.fit === 'contain' ? (
            <ColourChoice label="Color around the picture" value={slide.bg} onChange={(c) => ops.changeSlide(slide.id, (s) => {
              if (s.type === 'image') s.bg = c;
            }, 'bg')} />
          ) : null}
        </Disclosure>
      ) : null}
      <Button wide icon="text" onClick={() => ops.wordsOnPicture(slide.id)}>Add words on this picture</Button>
    </Group>
  );
}

function VideoGroup({ show, slide, entry }: { show: Show; slide: VideoSlide; entry: LibraryEntry | undefined }) {
  const { store } = useStudio();
  const length = longDuration(slideDuration(show, slide, store.getState().library));
  return (
    <Group title="Video">
      {entry ? <Note>{`This video plays to its end (${length}), then the show moves on.`}</Note> : <Note tone="bad">This video is missing. Remove the slide, or add the video again.</Note>}
      {entry?.silent ? <Note>Studio could not keep the sound of this video, so it plays without sound.</Note> : null}
      <VideoChoices show={show} />
      <p class="insp-hint">These two choices are for every video in this show.</p>
    </Group>
  );
}

/** Everything about the selected slide. */
export function SlidePanel({ show, slide }: { show: Show; slide: Slide }) {
  const { store, ops } = useStudio();
  const number = show.slides.findIndex((s) => s.id === slide.id) + 1;
  const entry = slide.type === 'design' ? undefined : store.getState().library[slide.media];
  const media = slide.type !== 'design' && entry ? ` · ${withoutExtension(entry.name)}` : '';
  return (
    <div class="insp-slide">
      <div class="insp-heading">
        <h2>{`Slide ${number}`}</h2>
        <p>{KIND[slide.type] + media}</p>
      </div>
      {slide.type === 'image' ? <PictureGroup show={show} slide={slide} entry={entry} /> : null}
      {slide.type === 'video' ? <VideoGroup show={show} slide={slide} entry={entry} /> : null}
      {slide.type === 'design' ? <WordsPanel slide={slide} /> : null}
      {slide.type !== 'video' ? (
        <Group title="How long it stays on the screen">
          <SecondsChooser
            key={slide.id}
            label="How long it stays on the screen"
            value={slideSecondsShown(show, slide)}
            onChange={(n) => ops.changeSlide(slide.id, (s) => {
              if (s.type !== 'video') s.seconds = ownSeconds(show, n);
            }, 'sec')}
          />
        </Group>
      ) : null}
      <RuleGroup slide={slide} />
      {slide.type === 'design' ? <MorePanel key={slide.id} show={show} slide={slide} /> : null}
    </div>
  );
}

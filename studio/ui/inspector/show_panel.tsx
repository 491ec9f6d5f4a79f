import { useId } from 'preact/hooks';
import { Segmented, Switch } from '../controls/choices';
import { Disclosure } from '../controls/disclosure';
import { useStudio } from '../shell/context';
import { showDuration, showSeconds, showTransition } from '../../model/document';
import { count, longDuration } from '../../model/wording';
import type { Show } from '../../model/types';
import { Group } from './group';
import { LimitBox } from './limit_box';
import { SecondsChooser } from './seconds_chooser';
import { VideoChoices } from './video_choices';
import { NIGHT_DEFAULT, digitsOnly, PIN_MAX } from './show_fields';

/** The show's length line, as the editor's top bar shows it too. */
export function showLengthLine(show: Show, library: Parameters<typeof showDuration>[1]): string {
  if (show.slides.length === 0) return 'No slides yet';
  return `${count(show.slides.length, 'slide')} · plays for ${longDuration(showDuration(show, library))}, then starts again`;
}

/** Everything that holds for every slide of the show. */
export function ShowPanel({ show }: { show: Show }) {
  const { store, ops } = useStudio();
  const ids = { pin: useId(), pinHint: useId() };
  const change = (edit: (s: Show) => void, undo: true | string = true) => ops.changeShow(edit, undo);
  const hours = show.hours;
  const moreOpen = !!hours || !!show.rotate || !!show.pin;
  return (
    <div class="insp-show">
      <div class="insp-heading">
        <h2>The whole show</h2>
        <p>{showLengthLine(show, store.getState().library)}</p>
      </div>
      <Group title="How long each picture stays" hint="A slide can have its own time: click the slide, then “This slide”.">
        <SecondsChooser label="How long each picture stays" value={showSeconds(show)} onChange={(n) => change((s) => {
          s.seconds = n;
        }, 'secs')} />
      </Group>
      <Group title="Going from one slide to the next">
        <Segmented<number>
          label="Going from one slide to the next"
          hideLabel
          options={[
            { value: 0, label: 'At once' },
            { value: 600, label: 'Soft fade' },
            { value: 1400, label: 'Slow fade' },
          ]}
          value={showTransition(show)}
          onChange={(v) => change((s) => {
            s.transition_ms = v;
          })}
        />
      </Group>
      <Group title="Videos">
        <VideoChoices show={show} />
      </Group>
      <Disclosure label="More options: night hours, sideways picture, staff code" startOpen={moreOpen}>
        <div class="insp-group">
          <Switch label="Turn the screen dark at night" on={!!hours} onChange={(on) => change((s) => {
            s.hours = on ? { ...NIGHT_DEFAULT } : null;
          })} />
          {hours ? (
            <div class="insp-pair">
              <LimitBox label="Light from" type="time" value={hours.on} onChange={(v) => change((s) => {
                if (s.hours) s.hours.on = v;
              }, 'hon')} />
              <LimitBox label="Dark from" type="time" value={hours.off} onChange={(v) => change((s) => {
                if (s.hours) s.hours.off = v;
              }, 'hoff')} />
            </div>
          ) : null}
        </div>
        <Group title="If the picture comes out sideways on the screen" hint="Most screens need no turn. Try one of these only if the show lies on its side.">
          <Segmented<number>
            label="Turn the picture"
            hideLabel
            options={[
              { value: 0, label: 'No turn' },
              { value: 90, label: 'Quarter' },
              { value: 180, label: 'Half' },
              { value: 270, label: '3 quarters' },
            ]}
            value={show.rotate || 0}
            onChange={(v) => change((s) => {
              s.rotate = v;
            })}
          />
        </Group>
        <Group title="Change the screen's staff code" hint="Numbers only. Leave empty to keep the code the screen has now." hintId={ids.pinHint}>
          <input
            id={ids.pin}
            class="text-input"
            type="text"
            inputMode="numeric"
            autoComplete="off"
            maxLength={PIN_MAX}
            placeholder="Keep as it is"
            aria-label="Change the screen's staff code"
            aria-describedby={ids.pinHint}
            value={show.pin ?? ''}
            onInput={(e) => {
              const box = e.currentTarget as HTMLInputElement;
              const pin = digitsOnly(box.value);
              // What was typed but dropped must leave the box too, even when the stored code is unchanged.
              if (box.value !== pin) box.value = pin;
              if (pin !== (show.pin ?? '')) change((s) => {
                s.pin = pin;
              }, 'pin');
            }}
          />
        </Group>
      </Disclosure>
    </div>
  );
}

import { Segmented, Switch } from '../controls/choices';
import { useStudio } from '../shell/context';
import { showVideoFit } from '../../model/document';
import type { Show } from '../../model/types';

/** The show's two video choices, offered on a video slide and in the whole-show panel. */
export function VideoChoices({ show }: { show: Show }) {
  const { ops } = useStudio();
  return (
    <div class="insp-stack">
      <Switch label="Play the sound of videos" on={!!show.sound} onChange={(on) => ops.changeShow((s) => {
        s.sound = on;
      })} />
      <Segmented
        label="How videos fill the screen"
        hideLabel
        options={[
          { value: 'contain', label: 'Show all of it' },
          { value: 'cover', label: 'Fill the screen' },
        ]}
        value={showVideoFit(show)}
        onChange={(v) => ops.changeShow((s) => {
          s.videoFit = v;
        })}
      />
    </div>
  );
}

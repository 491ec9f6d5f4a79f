import { useId } from 'preact/hooks';
import { Segmented } from '../controls/choices';
import { useStudio } from '../shell/context';
import { EXAMPLE_DOMAIN, exampleAddress } from '../../model/examples';
import type { QrElement } from '../../model/types';
import { Group } from './group';
import { GUEST_NETWORK, isWifi, wifiField, wifiText } from './wifi';

type Mode = 'web' | 'wifi';

/** "The square code for phones": a web address, or the joining text of a Wi-Fi network. */
export function PhoneCodeGroup({ slideId, el }: { slideId: string; el: QrElement }) {
  const { ops } = useStudio();
  const value = el.value ?? '';
  const mode: Mode = isWifi(value) ? 'wifi' : 'web';
  const setValue = (next: string) =>
    ops.changeElement(slideId, el.id, (e) => {
      if (e.type === 'qr') e.value = next;
    }, `el-${el.id}`);
  const ids = { name: useId(), pass: useId(), web: useId(), webHint: useId() };
  const name = wifiField(value, 'S');
  const pass = wifiField(value, 'P');
  const typed = (e: Event) => (e.currentTarget as HTMLInputElement).value;
  return (
    <Group title="The square code for phones" hint="People point their phone camera at it.">
      <Segmented<Mode>
        label="What the code does"
        options={[
          { value: 'web', label: 'Opens a web page', icon: 'link' },
          { value: 'wifi', label: 'Joins your Wi-Fi', icon: 'wifi' },
        ]}
        value={mode}
        onChange={(m) => m !== mode && setValue(m === 'wifi' ? wifiText(GUEST_NETWORK, '') : exampleAddress())}
      />
      {mode === 'wifi' ? (
        <div class="insp-fields">
          <label class="control-label" for={ids.name}>Name of your Wi-Fi</label>
          <input id={ids.name} class="text-input" type="text" spellcheck={false} autoComplete="off" value={name} onInput={(e) => setValue(wifiText(typed(e), pass))} />
          <label class="control-label" for={ids.pass}>Wi-Fi password</label>
          <input id={ids.pass} class="text-input" type="text" spellcheck={false} autoComplete="off" value={pass} onInput={(e) => setValue(wifiText(name, typed(e)))} />
          <p class="insp-hint">A phone that scans it joins your Wi-Fi without typing.</p>
        </div>
      ) : (
        <div class="insp-fields">
          <label class="control-label" for={ids.web}>Web address it opens</label>
          <input
            id={ids.web}
            class="text-input"
            type="text"
            inputMode="url"
            spellcheck={false}
            autoComplete="off"
            placeholder="https://"
            aria-describedby={ids.webHint}
            value={value}
            onFocus={(e) => {
              if (value.toLowerCase().includes(EXAMPLE_DOMAIN)) (e.currentTarget as HTMLInputElement).select();
            }}
            onInput={(e) => setValue(typed(e))}
          />
          <p class="insp-hint" id={ids.webHint}>Try it with your own phone before you send the show.</p>
        </div>
      )}
    </Group>
  );
}

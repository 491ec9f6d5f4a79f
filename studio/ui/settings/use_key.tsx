// Takes in the workspace key of another computer, so that this one looks after the same screens.
import { useState } from 'preact/hooks';
import { adoptKey, isKey, KEY_PREFIX } from '../../publish/cloud/key';
import { refreshScreens, resetScreenList } from '../../publish/cloud/screen_list';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { Field } from '../controls/field';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';
import { checkPastedKey } from './cloud_words';

export function UseKeyDialog({ close }: DialogProps) {
  const { store } = useStudio();
  const current = store.getState().workspace?.secret ?? null;
  const [text, setText] = useState('');
  const check = checkPastedKey(text, current, isKey);
  const use = () => {
    if (check.state !== 'ok' || !adoptKey(store, check.key)) return;
    close();
    // The screens of the key given up are not this computer's any more.
    resetScreenList();
    void refreshScreens(true);
    store.toast('Done. Your screens are listed under My screens.', 'ok');
  };
  return (
    <DialogFrame
      title="Use a key from another computer"
      subtitle="Paste the key you copied from Settings on the other computer. This computer then looks after the same screens."
      onClose={close}
      initialFocus="textarea"
      footer={
        <>
          <Button onClick={close}>Keep the key I have</Button>
          <Button kind="primary" disabled={check.state !== 'ok'} onClick={use}>Use this key</Button>
        </>
      }
    >
      <Field label="Key">
        {(id) => (
          <textarea
            id={id}
            class="text-input key-input"
            rows={2}
            placeholder={`${KEY_PREFIX}...`}
            spellcheck={false}
            autocomplete="off"
            value={text}
            onInput={(e) => setText((e.currentTarget as HTMLTextAreaElement).value)}
          />
        )}
      </Field>
      {check.state === 'bad' ? (
        <p class="pub-note pub-note-bad" role="alert">That does not look like a Studio key. A key starts with {KEY_PREFIX} and has no spaces.</p>
      ) : null}
      {current ? (
        <p class="pub-note pub-note-warn">
          This computer already has a key. Copy it first if you still need the screens connected with it: after the change, this computer shows the other key's screens instead.
        </p>
      ) : null}
    </DialogFrame>
  );
}

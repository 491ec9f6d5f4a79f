// Gives a screen a new name, told to the service.
import { useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import { refreshScreens } from '../../publish/cloud/screen_list';
import type { CloudScreen } from '../../publish/cloud/types';
import type { Modal } from '../../model/types';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { Field } from '../controls/field';
import { TextBox } from '../controls/text_box';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';
import { ACTION_TOAST_MS } from './actions';

export const SCREEN_NAME_MAX = 60;

export interface RenameScreenModal extends Modal {
  type: 'renameScreen';
  screen: CloudScreen;
}

export function RenameScreenDialog({ modal, close }: DialogProps<RenameScreenModal>) {
  const { store } = useStudio();
  const [text, setText] = useState(modal.screen.name);
  const name = text.trim();
  const save = () => {
    if (!name) return;
    close();
    cloud.rename(modal.screen.id, name).then(
      () => void refreshScreens(true),
      (err) => store.toast(messageOf(err), 'bad', ACTION_TOAST_MS),
    );
  };
  return (
    <DialogFrame
      title="Change the screen's name"
      onClose={close}
      initialFocus="input"
      footer={
        <>
          <Button onClick={close}>Keep the old name</Button>
          <Button kind="primary" disabled={!name} onClick={save}>Save the new name</Button>
        </>
      }
    >
      <Field label="Name" hint="Call it by where it is: Window, Counter, Lobby.">
        {(id, hintId) => (
          <TextBox id={id} maxLength={SCREEN_NAME_MAX} value={text} spellcheck={false} autocomplete="off" aria-describedby={hintId} onValue={setText} onEnter={save} />
        )}
      </Field>
    </DialogFrame>
  );
}

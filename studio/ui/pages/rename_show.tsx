import { useState } from 'preact/hooks';
import { SHOW_NAME_MAX } from '../../model/document';
import type { Modal } from '../../model/types';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { Field } from '../controls/field';
import { TextBox } from '../controls/text_box';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';

export interface RenameShowModal extends Modal {
  type: 'renameShow';
  showId: string;
}

/** The new name is trimmed; a blank one keeps the old name. */
export function renamedTo(typed: string, old: string): string {
  const trimmed = typed.trim();
  return trimmed === '' ? old : trimmed;
}

export function RenameShowDialog({ modal, close }: DialogProps<RenameShowModal>) {
  const { store, ops } = useStudio();
  const show = store.getState().shows.find((s) => s.id === modal.showId);
  const [text, setText] = useState(show?.name ?? '');
  if (!show) return null;
  const save = () => {
    ops.renameShow(show.id, renamedTo(text, show.name));
    close();
  };
  return (
    <DialogFrame
      title="Change the name"
      onClose={close}
      initialFocus="input"
      footer={
        <>
          <Button onClick={close}>Keep the old name</Button>
          <Button kind="primary" onClick={save}>Save the new name</Button>
        </>
      }
    >
      <Field label="Name of the show">
        {(id) => (
          <TextBox id={id} maxLength={SHOW_NAME_MAX} value={text} spellcheck={false} onValue={setText} onEnter={save} />
        )}
      </Field>
    </DialogFrame>
  );
}

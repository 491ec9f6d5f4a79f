import type { Modal } from '../../model/types';
import { Button, type ButtonKind } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import type { DialogProps } from '../shell/registry';

export interface ConfirmModal extends Modal {
  type: 'confirm';
  title: string;
  text: string;
  yes?: string;
  no?: string;
  kind?: ButtonKind;
  calm?: boolean;
  onYes: () => void;
}

/** Asks before something that cannot be taken back easily. Closing in any other way counts as no. */
export function ConfirmDialog({ modal, close }: DialogProps<ConfirmModal>) {
  const yes = modal.yes ?? 'Delete';
  const no = modal.no ?? 'Cancel';
  const footer = modal.calm ? (
    <>
      <Button onClick={() => modal.onYes()}>{yes}</Button>
      <Button kind="primary" size="big" onClick={close}>{no}</Button>
    </>
  ) : (
    <>
      <Button onClick={close}>{no}</Button>
      <Button kind={modal.kind ?? 'danger'} onClick={() => modal.onYes()}>{yes}</Button>
    </>
  );
  return (
    <DialogFrame title={modal.title} onClose={close} footer={footer}>
      <p class="lead">{modal.text}</p>
    </DialogFrame>
  );
}

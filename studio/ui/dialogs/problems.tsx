import type { Modal } from '../../model/types';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { Icon } from '../controls/icon';
import type { DialogProps } from '../shell/registry';

export interface ProblemsModal extends Modal {
  type: 'problems';
  problems: string[];
  /** False when none of the files was added: the dialog then claims nothing about the others. */
  added?: boolean;
}

/** The files that could not be added, after everything else was. */
export function ProblemsDialog({ modal, close }: DialogProps<ProblemsModal>) {
  const list = modal.problems ?? [];
  return (
    <DialogFrame
      title={list.length === 1 ? 'One file could not be added' : 'Some files could not be added'}
      subtitle={modal.added === false ? undefined : 'Everything else was added.'}
      onClose={close}
      footer={<Button kind="primary" onClick={close}>OK</Button>}
    >
      <ul class="problem-list">
        {list.map((p, i) => (
          <li key={i}>
            <Icon name="warn" size={18} class="problem-icon" />
            <span>{p}</span>
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}

import { DialogFrame } from '../controls/dialog_frame';
import type { DialogProps } from '../shell/registry';
import { Wizard } from './wizard';

export function NewShowDialog({ close }: DialogProps) {
  return (
    <DialogFrame title="Make a new show" wide tall onClose={close}>
      <Wizard inDialog />
    </DialogFrame>
  );
}

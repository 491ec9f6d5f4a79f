// The shell's own dialogs and those of the shows pages.
import { ChooseShowDialog } from '../dialogs/choose_show';
import { ConfirmDialog } from '../dialogs/confirm';
import { ProblemsDialog } from '../dialogs/problems';
import { NewShowDialog } from '../pages/new_show_dialog';
import { RenameShowDialog } from '../pages/rename_show';
import { registerDialog } from './registry';

export function registerShellDialogs(): void {
  registerDialog('confirm', ConfirmDialog);
  registerDialog('problems', ProblemsDialog);
  registerDialog('chooseShow', ChooseShowDialog);
  registerDialog('newShow', NewShowDialog);
  registerDialog('renameShow', RenameShowDialog);
}

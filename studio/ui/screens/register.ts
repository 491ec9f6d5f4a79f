// My screens and its dialogs join the shell here.
import { registerDialog, registerPage } from '../shell/registry';
import { AddScreenDialog } from './add_screen';
import { MessageDialog } from './message_dialog';
import { RenameScreenDialog } from './rename_screen';
import { ScreensPage } from './screens_page';
import './screens.css';

export function registerScreens(): void {
  registerPage('screens', ScreensPage);
  registerDialog('addScreen', AddScreenDialog);
  registerDialog('renameScreen', RenameScreenDialog);
  registerDialog('message', MessageDialog);
}

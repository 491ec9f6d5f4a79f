// The settings page joins the shell here.
import { registerDialog, registerPage } from '../shell/registry';
import { SettingsPage } from './settings_page';
import { UseKeyDialog } from './use_key';

export function registerSettings(): void {
  registerPage('settings', SettingsPage);
  registerDialog('useKey', UseKeyDialog);
}

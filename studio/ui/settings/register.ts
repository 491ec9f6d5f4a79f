// The settings page joins the shell here.
import { registerPage } from '../shell/registry';
import { SettingsPage } from './settings_page';

export function registerSettings(): void {
  registerPage('settings', SettingsPage);
}

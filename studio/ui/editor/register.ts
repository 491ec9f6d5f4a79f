// The editor's page and its dialogs (add a slide, watch the show) join the shell here.
import { registerDialog, registerPage } from '../shell/registry';
import { AddSlideDialog } from './add_slide';
import { EditorPage } from './editor_page';
import { PreviewDialog } from './preview';
import './editor.css';

export function registerEditor(): void {
  registerPage('editor', EditorPage);
  registerDialog('addSlide', AddSlideDialog);
  registerDialog('preview', PreviewDialog);
}

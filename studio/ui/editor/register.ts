// The editor's page and its dialogs (add a slide, watch the show) join the shell here.
import { registerDialog, registerPage } from '../shell/registry';
import { AddSlideDialog } from './add_slide';
import { EditorPage } from './editor_page';
import { PreviewDialog } from './preview';
import type { ProjectDocument, ViewState } from '../../model/types';
import { editorTimingHooks } from './timing';
import './editor.css';

export function registerEditor(): void {
  registerPage('editor', EditorPage);
  registerDialog('addSlide', AddSlideDialog);
  registerDialog('preview', PreviewDialog);
  // The automation object is in place before the pages join the shell.
  const hook = (window as unknown as { __studio?: { test?: Record<string, unknown>; getState: () => ProjectDocument; ui: () => ViewState } }).__studio;
  if (hook?.test) hook.test.editor = editorTimingHooks(hook.getState, hook.ui);
}

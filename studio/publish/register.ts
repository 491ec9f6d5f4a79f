// The publish dialog joins the shell here.
import { registerDialog } from '../ui/shell/registry';
import { PublishDialog } from './ui/publish_dialog';
import './publish.css';

export function registerPublish(): void {
  registerDialog('publish', PublishDialog);
}

// The publish dialog joins the shell here, with the way over the internet.
import { registerDialog } from '../ui/shell/registry';
import { refreshScreens } from './cloud/screen_list';
import { pairByCode } from './cloud/pairing';
import { CloudPane } from './ui/cloud_pane';
import { PublishDialog } from './ui/publish_dialog';
import { registerCloudWay } from './ways';
import './publish.css';

export function registerPublish(): void {
  registerDialog('publish', PublishDialog);
  registerCloudWay(CloudPane);
  // Tests pair a stand-in screen the way the add-screen dialog does.
  const hook = (window as unknown as { __studio?: { test?: Record<string, unknown> } }).__studio;
  if (hook?.test) hook.test.cloud = { pairByCode, refreshScreens };
}

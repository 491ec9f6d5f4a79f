import './shell/early_state';
import './shell/decoder_warm_up';
import '@fontsource-variable/bricolage-grotesque/wght.css';
import '@fontsource-variable/hanken-grotesk/wght.css';
import '@fontsource/jetbrains-mono/400.css';
import '@fontsource/jetbrains-mono/600.css';
import '@fontsource-variable/source-serif-4/wght.css';
import '@fontsource-variable/source-serif-4/wght-italic.css';
import './theme.css';
import './controls/controls.css';
import './shell/shell.css';
import './pages/pages.css';
import './settings/settings.css';
import { boot } from './shell/boot';

void boot(document.getElementById('app')!);

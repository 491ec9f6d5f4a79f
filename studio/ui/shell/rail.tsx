import type { ViewName } from '../../model/types';
import { Icon, type IconName } from '../controls/icon';
import { LogoMark } from '../logo';
import { useStudio } from './context';

function RailButton({ icon, label, view, current, onPress, tip, accent }: { icon: IconName; label: string; view?: ViewName; current: ViewName; onPress: () => void; tip?: string; accent?: boolean }) {
  const on = view !== undefined && view === current;
  return (
    <button type="button" class={['rail-btn', on ? 'on' : '', accent ? 'accent' : ''].join(' ')} aria-current={on ? 'page' : undefined} title={tip} onClick={onPress}>
      <Icon name={icon} size={24} />
      <span>{label}</span>
    </button>
  );
}

/** The navigation rail at the left of every page except the editor and the welcome screen. */
export function Rail() {
  const { store } = useStudio();
  const ui = store.ui();
  const go = (view: ViewName) => store.setUi({ view, modal: null });
  return (
    <nav class="rail" aria-label="Main">
      <div class="rail-logo" title="Vantor Redavez Studio">
        <LogoMark size={44} />
      </div>
      <RailButton icon="shows" label="My shows" view="home" current={ui.view} onPress={() => go('home')} />
      <RailButton icon="screen" label="My screens" view="screens" current={ui.view} onPress={() => go('screens')} />
      <div class="rail-gap" />
      {ui.update ? (
        <RailButton icon="download" label="Update" current={ui.view} accent tip={`Version ${ui.update.version} is ready`} onPress={() => go('settings')} />
      ) : null}
      <RailButton icon="help" label="Help" view="help" current={ui.view} onPress={() => go('help')} />
      <RailButton icon="gear" label="Settings" view="settings" current={ui.view} onPress={() => go('settings')} />
    </nav>
  );
}

import { useEffect, useMemo, useState } from 'preact/hooks';
import { Button } from '../../ui/controls/button';
import { Icon } from '../../ui/controls/icon';
import { useStudio } from '../../ui/shell/context';
import { cloudBase, MAKER_BASE } from '../cloud/client';
import { hasKey } from '../cloud/key';
import { PUBLISH_PANE_POLL_MS, useScreenList } from '../cloud/screen_list';
import { screenStatus } from '../cloud/status';
import { firstChosen, sendButtonLabel } from '../cloud/words';
import type { WayPaneProps } from '../ways';
import { ReminderBox, stops, unsureSlides } from './findings';

/** The service the shows go through, named plainly when it is not the maker's. */
export function ServiceLine() {
  const base = cloudBase();
  if (base === MAKER_BASE) return null;
  let host = base;
  try {
    host = new URL(base).host;
  } catch {
    // shown as written
  }
  return (
    <p class="pub-service">
      <Icon name="cloud" size={16} />
      <span>Your shows go through the internet service at <strong>{host}</strong>.</span>
    </p>
  );
}

export function CloudPane({ show, session, findings, goToSlide, showChooser, screenIds, chooseScreen }: WayPaneProps) {
  const { store } = useStudio();
  const cache = useScreenList(PUBLISH_PANE_POLL_MS);
  const keyed = hasKey(store.getState());
  const lastCloud = show.published?.via === 'cloud' ? show.published.screens : undefined;
  const [chosen, setChosen] = useState<string[]>(() => firstChosen(screenIds, chooseScreen, lastCloud));
  const [whole, setWhole] = useState(false);
  const list = cache.list ?? [];
  const now = Date.now();

  // A single screen is chosen for the user when nothing else was named.
  useEffect(() => {
    if (list.length === 1 && chosen.length === 0 && !screenIds?.length) setChosen([list[0].id]);
  }, [cache.list]);

  const fixedIds = showChooser && screenIds?.length ? screenIds.filter((id) => list.some((s) => s.id === id)) : [];
  const fixed = fixedIds.length > 0;
  const shown = useMemo(() => (fixed ? list.filter((s) => fixedIds.includes(s.id)) : list), [cache.list, fixed, fixedIds.join()]);
  const ticked = shown.filter((s) => fixed || chosen.includes(s.id));
  const stopped = stops(findings).length > 0;
  const unsure = unsureSlides(findings) > 0;
  const toggle = (id: string) => setChosen(chosen.includes(id) ? chosen.filter((x) => x !== id) : [...chosen, id]);
  const connect = () => store.setUi({ modal: { type: 'addScreen', fromPublish: true, showId: show.id } });

  return (
    <div class="pub-pane">
      {shown.length > 0 ? <ReminderBox findings={findings} goToSlide={goToSlide} whole={whole} setWhole={setWhole} place="top" /> : null}
      {cache.error ? <p class="pub-note pub-note-bad" role="alert">{cache.error}</p> : null}
      {shown.length === 0 && !cache.error ? (
        <div class="pub-no-drive">
          <Icon name="wifi" size={64} />
          <h3>{keyed && (cache.list === null || cache.loading) ? 'Looking for your screens...' : 'First, connect your screen to this computer'}</h3>
          <p>You do this once. Your screen shows a short code; you type it here. After that you can put a new show on it from this computer, wherever the screen is.</p>
          <Button kind="primary" size="big" icon="plus" onClick={connect}>Connect a screen</Button>
        </div>
      ) : null}
      {shown.length > 0 ? (
        <>
          {fixed ? <h3 class="pub-screens-head">The show goes to:</h3> : shown.length > 1 ? <h3 class="pub-screens-head">Choose the screens that should get this show.</h3> : null}
          <ul class="pub-screens" aria-label="Screens">
            {shown.map((s) => {
              const st = screenStatus(s, now);
              const on = fixed || chosen.includes(s.id);
              const text = (
                <span class="pub-drive-text">
                  <strong>{s.name}</strong>
                  <span class={`pub-tone pub-tone-${st.tone}`}><span class="pub-dot" aria-hidden="true" />{st.label}</span>
                  {!st.online && !st.fresh ? <span class="pub-drive-holds">It gets the show by itself as soon as it is connected again.</span> : null}
                </span>
              );
              return (
                <li key={s.id}>
                  {fixed ? (
                    <div class="pub-drive on"><Icon name="screen" size={24} />{text}</div>
                  ) : (
                    <label class={on ? 'pub-drive on' : 'pub-drive'}>
                      <input type="checkbox" checked={on} onChange={() => toggle(s.id)} />
                      {text}
                    </label>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      ) : null}
      <ReminderBox findings={findings} goToSlide={goToSlide} whole={whole} setWhole={setWhole} place="bottom" />
      <ServiceLine />
      {(shown.length > 0 && !fixed) || showChooser ? (
        <ul class="pub-more">
          {shown.length > 0 && !fixed ? <li><button type="button" class="pub-link" onClick={connect}>Connect another screen</button></li> : null}
          {showChooser ? <li><button type="button" class="pub-link" onClick={showChooser}>Another screen, or a memory card instead</button></li> : null}
        </ul>
      ) : null}
      {shown.length > 0 ? (
        <div class="pub-go">
          <Button
            size="big"
            icon="send"
            kind={unsure ? 'plain' : 'primary'}
            disabled={ticked.length === 0 || stopped}
            onClick={() => void session.cloud(ticked.map((s) => s.id))}
          >
            {sendButtonLabel(ticked, unsure)}
          </Button>
        </div>
      ) : null}
    </div>
  );
}

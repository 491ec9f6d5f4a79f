// "Sending over the internet": how much of the online room is used, the key to take to another
// computer, and which service Studio sends through.
import { useEffect, useState } from 'preact/hooks';
import * as cloud from '../../publish/cloud/client';
import { messageOf } from '../../publish/cloud/errors';
import { refreshScreens, resetScreenList } from '../../publish/cloud/screen_list';
import type { WorkspaceInfo } from '../../publish/cloud/types';
import { count } from '../../model/wording';
import { Button } from '../controls/button';
import { Disclosure } from '../controls/disclosure';
import { Field } from '../controls/field';
import { useStudio } from '../shell/context';
import { checkServiceAddress, hiddenKey, roomPercent, ROOM_WARN_PERCENT, technicalLine } from './cloud_words';

/** The workspace answer, asked afresh whenever the key or the service changes; nothing without a key. */
function useWorkspace(key: string | null, base: string): { answer: WorkspaceInfo | null; error: string | null } {
  const [state, setState] = useState<{ answer: WorkspaceInfo | null; error: string | null }>({ answer: null, error: null });
  useEffect(() => {
    setState({ answer: null, error: null });
    if (!key) return;
    let live = true;
    cloud.workspace().then(
      (answer) => live && setState({ answer, error: null }),
      (err) => live && setState({ answer: null, error: messageOf(err) }),
    );
    return () => void (live = false);
  }, [key, base]);
  return state;
}

function KeyBox({ secret }: { secret: string }) {
  const { store } = useStudio();
  const [shown, setShown] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(secret);
      store.toast('Copied. Paste it somewhere safe.', 'ok');
    } catch {
      setShown(true); // the clipboard refused: the key can still be copied by hand
    }
  };
  return (
    <Field
      label="The key to your screens"
      hint="Whoever has this key can change what your screens show, so keep it private. On a new computer, paste it under “Use a key from another computer” and your screens appear there."
    >
      {(id, hintId) => (
        <div class="key-row">
          <output id={id} class="key-box" aria-describedby={hintId}>{shown ? secret : hiddenKey(secret)}</output>
          <Button icon="eye" onClick={() => setShown(!shown)}>{shown ? 'Hide' : 'Show'}</Button>
          <Button icon="copy" onClick={() => void copy()}>Copy</Button>
        </div>
      )}
    </Field>
  );
}

/** Another service than the maker's: shown plainly, set with a check, cleared with one button. */
function ServiceAddress({ base }: { base: string }) {
  const { store } = useStudio();
  const own = store.getState().prefs.cloudBase.trim();
  const [text, setText] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const setBase = (next: string) => {
    store.update((d) => {
      d.prefs.cloudBase = next;
    }, false);
    // Screens of one service mean nothing on another.
    resetScreenList();
    void refreshScreens(false);
  };
  const save = () => {
    const checked = checkServiceAddress(text);
    if (!checked.ok) {
      setProblem(checked.message);
      return;
    }
    setProblem(null);
    setText('');
    setBase(checked.base);
    store.toast(`Studio now sends through ${checked.base}.`, 'ok');
  };
  return (
    <div class="service-address">
      {own ? (
        <p class="pub-note pub-note-warn">
          Studio sends through another service, not ours: <b class="service-base">{base}</b>
          <Button size="small" onClick={() => { setBase(''); store.toast('Studio sends through our service again.', 'ok'); }}>Go back to our service</Button>
        </p>
      ) : base === cloud.MAKER_BASE ? (
        <p>Studio sends through our service at <b class="service-base">{base.replace(/^https:\/\//, '')}</b>.</p>
      ) : (
        <p>Studio sends through the service at <b class="service-base">{base}</b>.</p>
      )}
      <Disclosure label="Use another service">
        <p>A shop chain, a reseller or a school can run the service themselves. Type the address they gave you.</p>
        <Field label="Address of the service">
          {(id) => (
            <div class="key-row">
              <input
                id={id}
                class="text-input"
                type="url"
                placeholder="https://"
                spellcheck={false}
                autocomplete="off"
                value={text}
                onInput={(e) => {
                  setText((e.currentTarget as HTMLInputElement).value);
                  setProblem(null);
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    save();
                  }
                }}
              />
              <Button disabled={text.trim() === ''} onClick={save}>Use this service</Button>
            </div>
          )}
        </Field>
        {problem ? <p class="pub-note pub-note-bad" role="alert">{problem}</p> : null}
      </Disclosure>
    </div>
  );
}

export function CloudCard() {
  const { store } = useStudio();
  const doc = store.getState();
  const key = doc.workspace?.secret || null;
  const base = cloud.cloudBase(doc);
  const { answer, error } = useWorkspace(key, base);
  const percent = answer ? roomPercent(answer.used.bytes, answer.limits.bytes) : 0;
  return (
    <section class="settings-card" aria-labelledby="settings-cloud">
      <h2 id="settings-cloud">Sending over the internet</h2>
      {!key ? <p>Nothing to set up. The first time you connect a screen, Studio takes care of it.</p> : null}
      {answer ? (
        answer.used.screens > 0 ? (
          <p>You have connected <b>{count(answer.used.screens, 'screen')}</b>. You can connect up to {answer.limits.screens}.</p>
        ) : (
          <p>To send a show over the internet, open <b>My screens</b> and press <b>Connect a screen</b>.</p>
        )
      ) : null}
      {answer && percent >= ROOM_WARN_PERCENT ? (
        <div class="room-warn">
          <p>The room for your slides online is nearly full: <b>{percent} %</b></p>
          <div class="room-bar" role="meter" aria-label="Room used online" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <span style={{ width: `${percent}%` }} />
          </div>
          <p>Shorter videos take less room. Slides that no screen uses any more are cleared away by themselves.</p>
        </div>
      ) : null}
      {error ? <p class="pub-note pub-note-bad" role="alert">{error}</p> : null}
      <ServiceAddress base={base} />
      <Disclosure label="Moving to another computer">
        {key ? <KeyBox key={key} secret={key} /> : null}
        <Button icon="download" onClick={() => store.setUi({ modal: { type: 'useKey' } })}>Use a key from another computer</Button>
        {key && answer ? <p class="fine-print">{technicalLine(answer)}</p> : null}
      </Disclosure>
    </section>
  );
}

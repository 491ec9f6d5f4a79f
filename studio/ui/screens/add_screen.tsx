// Connecting a screen: by the code it shows, or by writing a connect card for it.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { DriveRecord } from '../../bridge/records';
import { messageOf } from '../../publish/cloud/errors';
import { pairByCard, pairByCode } from '../../publish/cloud/pairing';
import type { CloudScreen } from '../../publish/cloud/types';
import { HAS_SHOW_TEXT, KEEP_SHOW_ASIDE, SIDE_FOLDER_NOTE } from '../../publish/connect_card';
import { MAKER_LINKS } from '../../model/maker';
import type { Modal } from '../../model/types';
import { Button } from '../controls/button';
import { DialogFrame } from '../controls/dialog_frame';
import { Disclosure } from '../controls/disclosure';
import { Field } from '../controls/field';
import { focusCheckedAfterDraw } from '../controls/frames';
import { Icon } from '../controls/icon';
import { TextBox } from '../controls/text_box';
import { useStudio } from '../shell/context';
import type { DialogProps } from '../shell/registry';
import { sendShowTo } from './actions';
import { CODE_BOX_MAX, CODE_LENGTH, codeInBox, codeInDrawing, typedCode } from './code';
import { SCREEN_NAME_MAX } from './rename_screen';
import { cutName } from './screen_words';

export interface AddScreenModal extends Modal {
  type: 'addScreen';
  /** The publish dialog to go back to when this one closes. */
  back?: Modal;
  /** Opened from the publish dialog of this show (the same as `back` naming that dialog). */
  fromPublish?: boolean;
  showId?: string;
}

/** The publish dialog this one goes back to, if it was opened from one. */
export function publishToReturnTo(modal: AddScreenModal): Modal | null {
  if (modal.back) return modal.back;
  return modal.fromPublish && modal.showId ? { type: 'publish', showId: modal.showId } : null;
}

/** The screen player's code for its staff menu, as it leaves the factory. */
export const FACTORY_STAFF_CODE = '2580';
export const DRIVE_POLL_MS = 1500;
const STUDIO_ADDRESS = MAKER_LINKS.download.replace(/^https:\/\//, '').replace(/\/download$/, '/studio');
const PLAYER_ADDRESS = MAKER_LINKS.player.replace(/^https:\/\//, '');

type Finished = { screen: CloudScreen; drive?: string };

/** The screen the user looks at, drawn small: its words, its code and where Studio comes from. */
function ScreenDrawing({ code }: { code: string }) {
  return (
    <figure class="pair-drawing">
      <div class="pair-screen" aria-hidden="true">
        <span class="pair-screen-title">Connect this screen</span>
        <span class="pair-screen-code">{code}</span>
        <span class="pair-screen-site">{STUDIO_ADDRESS}</span>
      </div>
      <figcaption>Your screen shows a code like this</figcaption>
    </figure>
  );
}

/** The removable drives, asked again every 1.5 seconds while `on`; a failed answer counts as none. */
function useCards(on: boolean): DriveRecord[] | null {
  const { bridge } = useStudio();
  const [drives, setDrives] = useState<DriveRecord[] | null>(null);
  useEffect(() => {
    if (!on) return;
    let live = true;
    let asking = false;
    const ask = () => {
      if (asking) return;
      asking = true;
      bridge.drives(true).then(
        (list) => live && setDrives(list.filter((d) => d.removable)),
        () => live && setDrives([]),
      ).finally(() => (asking = false));
    };
    ask();
    const timer = setInterval(ask, DRIVE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [on, bridge]);
  return drives;
}

export function AddScreenDialog({ modal, close }: DialogProps<AddScreenModal>) {
  const { store, bridge } = useStudio();
  const [mode, setMode] = useState<'code' | 'card'>('code');
  const [code, setCode] = useState('');
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [finished, setFinished] = useState<Finished | null>(null);
  const [waiting, setWaiting] = useState<CloudScreen | null>(null);
  const [holdsShow, setHoldsShow] = useState(false);
  const [chosen, setChosen] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  const cards = useCards(mode === 'card' && !finished);
  const chosenCard = cards?.find((d) => d.letter === chosen) ?? cards?.[0] ?? null;

  // Closing goes back to the publish dialog it came from, with the new screen chosen there.
  const back = publishToReturnTo(modal);
  const leave = () => {
    if (back) store.setUi({ modal: { ...back, via: 'cloud', ...(finished ? { chooseScreen: finished.screen.id } : {}) } });
    else close();
  };

  const connectByCode = async () => {
    if (code.length !== CODE_LENGTH || busy) return;
    setBusy(true);
    setError(null);
    try {
      const screen = await pairByCode(code, name);
      if (live.current) setFinished({ screen });
    } catch (err) {
      if (live.current) setError(messageOf(err));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const makeCard = async () => {
    if (!chosenCard || busy) return;
    const drive = chosenCard.letter;
    setBusy(true);
    setError(null);
    let paired;
    try {
      paired = await pairByCard(bridge, drive, name, { waiting, replace: holdsShow });
    } catch (err) {
      if (live.current) {
        setBusy(false);
        setError(messageOf(err));
      }
      return;
    }
    if (!live.current) return;
    setBusy(false);
    // A screen made but not yet on a card waits for the next try of this dialog.
    const { screen, outcome } = paired;
    if (outcome.ok) {
      setWaiting(null);
      setHoldsShow(false);
      setFinished({ screen, drive });
    } else {
      setWaiting(screen);
      setHoldsShow(outcome.holdsShow);
      setError(outcome.holdsShow ? HAS_SHOW_TEXT : outcome.message);
    }
  };

  // Another card has not been asked about its show yet.
  const pickCard = (letter: string) => {
    if (letter === chosenCard?.letter) return;
    setChosen(letter);
    setHoldsShow(false);
    setError(null);
  };

  // The arrows move the choice within the list of cards, as in any group of radio buttons.
  const moveAmongCards = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowDown' || e.key === 'ArrowRight' ? 1 : e.key === 'ArrowUp' || e.key === 'ArrowLeft' ? -1 : 0;
    if (!step || !cards?.length) return;
    e.preventDefault();
    const at = cards.findIndex((d) => d.letter === chosenCard?.letter);
    pickCard(cards[(at + step + cards.length) % cards.length].letter);
    focusCheckedAfterDraw(e.currentTarget as HTMLElement);
  };

  const toMode = (next: 'code' | 'card') => {
    setMode(next);
    setError(null);
  };

  if (finished) {
    const named = finished.screen.name;
    return (
      <DialogFrame
        title={finished.drive ? 'The connect card is ready' : 'Your screen is connected'}
        onClose={leave}
        wide
        footer={
          back ? (
            <Button kind="primary" size="big" icon="send" onClick={leave}>Go on and send the show</Button>
          ) : (
            <>
              <Button onClick={close}>Close</Button>
              <Button kind="primary" size="big" icon="send" onClick={() => sendShowTo(store, finished.screen)}>
                Send a show to {cutName(named, 26)}
              </Button>
            </>
          )
        }
      >
        <div class="pair-done">
          <span class="pair-done-mark" aria-hidden="true"><Icon name="check" size={36} /></span>
          {finished.drive ? (
            <ol class="pair-steps">
              <li>Take the card or stick out of this computer ({finished.drive}).</li>
              <li>Plug it into <b>{named}</b>. The screen must be on Wi-Fi or a network cable.</li>
              <li>Wait one minute, then take it out again. The screen is now connected.</li>
            </ol>
          ) : (
            <p class="lead"><b>{named}</b> is connected. From now on you can put a new show on it from this computer, even when the screen is far away.</p>
          )}
        </div>
      </DialogFrame>
    );
  }

  const nameField = (
    <Field label="A name for this screen" hint="Call it by where it is, so you can tell your screens apart.">
      {(id, hintId) => (
        <TextBox
          id={id}
          maxLength={SCREEN_NAME_MAX}
          placeholder="For example: Window, Counter, Lobby"
          value={name}
          autocomplete="off"
          aria-describedby={hintId}
          onValue={setName}
          onEnter={mode === 'code' ? () => void connectByCode() : undefined}
        />
      )}
    </Field>
  );
  const errorNote = error ? <p class="pub-note pub-note-bad" role="alert">{error}</p> : null;

  let body;
  let footer;
  if (mode === 'code') {
    body = (
      <>
        <ol class="pair-steps">
          <li>Switch the screen on. It must be on Wi-Fi or plugged into the internet with a cable.</li>
          <li>Look at the screen. Under the words <b>Connect this screen</b> it shows a code of six letters and numbers. (An older screen says {'\u201C'}Link this screen{'\u201D'}. It is the same thing.)</li>
          <li>Type that code in the box below.</li>
        </ol>
        <Field label="The code on the screen">
          {(id) => (
            <TextBox
              id={id}
              class="text-input pair-code"
              maxLength={CODE_BOX_MAX}
              placeholder="Type the code here"
              value={codeInBox(code)}
              spellcheck={false}
              autocomplete="off"
              autocapitalize="characters"
              autocorrect="off"
              onValue={(typed, box) => {
                const next = typedCode(typed);
                setCode(next);
                setError(null);
                // The box shows the code as used, even when typing left it unchanged.
                box.value = codeInBox(next);
              }}
              onEnter={() => void connectByCode()}
            />
          )}
        </Field>
        {nameField}
        {errorNote}
        <Disclosure label="My screen shows no code. What do I do?">
          <p>
            <b>If the screen is playing a show:</b> tap the top left corner of the screen 5 times quickly (with a remote, hold the Back button for 3 seconds). Type the staff code ({FACTORY_STAFF_CODE} unless you changed it) and choose {'\u201C'}Connect to Vantor Redavez Studio{'\u201D'} (an older screen says {'\u201C'}Link to Vantor Redavez Studio{'\u201D'}). The code then appears.
          </p>
          <p><b>If that does not work:</b> Studio can write a small connect card. You plug it into the screen once.</p>
          <Button icon="stick" onClick={() => toMode('card')}>Make a connect card instead</Button>
          <p><b>Not an Vantor screen?</b> Any Android screen or TV box works. Install the free Vantor Redavez Player on it first: {PLAYER_ADDRESS}</p>
        </Disclosure>
      </>
    );
    footer = (
      <Button kind="primary" size="big" icon="link" busy={busy} disabled={code.length !== CODE_LENGTH} onClick={() => void connectByCode()}>
        Connect this screen
      </Button>
    );
  } else {
    body = (
      <>
        <p class="lead">Studio writes a small <b>connect card</b> onto a memory card or USB stick. You plug it into the screen once, and the screen connects itself.</p>
        {nameField}
        <div class="field">
          <span class="control-label" id="pair-cards-label">The card or stick to use</span>
          {cards && cards.length > 0 ? (
            <div class="pub-drives" role="radiogroup" aria-labelledby="pair-cards-label" onKeyDown={(e) => moveAmongCards(e as unknown as KeyboardEvent)}>
              {cards.map((d) => {
                const on = d.letter === chosenCard?.letter;
                return (
                  <button type="button" role="radio" aria-checked={on ? 'true' : 'false'} tabIndex={on ? 0 : -1} class={on ? 'pub-drive on' : 'pub-drive'} key={d.letter} onClick={() => pickCard(d.letter)}>
                    <Icon name="stick" size={24} />
                    <span class="pub-drive-text">
                      <strong>{d.label || 'Card or stick'} ({d.letter})</strong>
                      {d.show && !d.show.link_only ? <span>It holds a show now</span> : null}
                    </span>
                    <span class="pub-drive-mark" aria-hidden="true">{on ? <Icon name="check" size={18} /> : null}</span>
                  </button>
                );
              })}
            </div>
          ) : (
            <p class="pair-no-card"><Icon name="stick" size={22} /> Plug a memory card or USB stick into this computer. It shows up here by itself.</p>
          )}
        </div>
        {errorNote}
        <p class="fine-print">{SIDE_FOLDER_NOTE}</p>
      </>
    );
    footer = (
      <>
        <Button onClick={() => toMode('code')}>Back to typing a code</Button>
        <Button kind="primary" size="big" icon="stick" busy={busy} disabled={!chosenCard} onClick={() => void makeCard()}>
          {holdsShow ? KEEP_SHOW_ASIDE : 'Make the connect card'}
        </Button>
      </>
    );
  }

  return (
    <DialogFrame
      title="Connect a screen"
      subtitle="You do this once for each screen. After that you can put a new show on it from this computer."
      wide
      onClose={leave}
      initialFocus={mode === 'code' ? 'input.pair-code' : undefined}
      footer={footer}
    >
      <div class="pair">
        <ScreenDrawing code={mode === 'code' ? codeInDrawing(code) : 'K7P 4QX'} />
        <div class="pair-form">{body}</div>
      </div>
    </DialogFrame>
  );
}
